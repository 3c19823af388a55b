/*
 * Keeps four lists, each under its own lock: resource handlers with the movie counter, sinks
 * waiting under fake paths, movie numbers mapped to host windows, and bindings to detach at
 * teardown. putMovieUsingStream makes a sink and its writer stream, files the sink under a new
 * fake path, records the host, and sends the host the reset URL and then that path.
 * takePendingStream hands each filed sink out once to a request naming the same stream. Other URLs
 * go to offerToHandlers. The urlmon entry points are resolved lazily, by whichever of the three
 * urlmon methods runs first.
 */
#include "moviehost/movie_registry.h"

#include "base/code_page.h"
#include "interfaces/host_messages.h"
#include "moviehost/executable_code.h"
#include "moviehost/fake_movie_path.h"

namespace nxr {
namespace {

// One MiB (0x100000 bytes) per Read when copying a handler's own stream.
constexpr ULONG kCopyChunk = 0x100000;

// Copies a readable stream from its start into the movie stream.
void copyStream(IStream* source, MovieStream* destination) {
  LARGE_INTEGER zero{};
  source->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::vector<uint8_t> chunk(kCopyChunk);
  for (;;) {
    ULONG read = 0;
    // Stops on any result other than S_OK, including S_FALSE at the end, or on a zero-byte read.
    // Each chunk is never empty here, so the Write below never finishes the sink.
    if (source->Read(chunk.data(), kCopyChunk, &read) != S_OK || read == 0) break;
    ULONG written = 0;
    destination->Write(chunk.data(), read, &written);
  }
}

}  // namespace

MovieRegistry::MovieRegistry(ControlLoader* loader) : loader_(loader) {}

void MovieRegistry::lookUpUrlmon() const {
  // call_once runs the lookup once across threads. A failed load is not retried, so both pointers
  // stay null for the registry's life.
  std::call_once(urlmonLookedUp_, [this] {
    if (!urlmon_.load(u"urlmon.dll")) return;
    createUrlMoniker_ = procedureCast<CreateUrlMonikerProc>(urlmon_.entryPoint("CreateURLMoniker"));
    registerBindStatusCallback_ =
        procedureCast<RegisterCallbackProc>(urlmon_.entryPoint("RegisterBindStatusCallback"));
  });
}

bool MovieRegistry::hasRealMonikers() const {
  lookUpUrlmon();
  return createUrlMoniker_ != nullptr;
}

MovieRegistry::~MovieRegistry() {
  std::vector<PendingBinding*> bindings;
  {
    SectionGuard guard(bindingLock_);
    // Detaching from the swapped-out copy means a detachFromControl that calls
    // removePendingBinding erases from an empty list, not from the one being walked.
    bindings.swap(bindings_);
  }
  for (PendingBinding* binding : bindings) binding->detachFromControl();
  pending_.clear();
}

int MovieRegistry::addExternalResourceHandler(ExternalResourceHandler handler, void* user) {
  SectionGuard guard(mainLock_);
  // Ids start at 1 and only grow. Each record fills exactly one of its two function pointers: wide
  // here, ANSI in the variant below.
  const int id = nextHandlerId_++;
  handlers_.push_back({id, nullptr, handler, user});
  return id;
}

int MovieRegistry::addExternalResourceHandlerA(ExternalResourceHandlerA handler, void* user) {
  SectionGuard guard(mainLock_);
  const int id = nextHandlerId_++;
  handlers_.push_back({id, handler, nullptr, user});
  return id;
}

bool MovieRegistry::putMovieUsingStream(HWND host, IStream** stream, bool load, int layer) {
  if (stream) *stream = nullptr;
  ComPtr<MovieStreamSink> sink = MovieStreamSink::create();
  ComPtr<MovieStream> writer = MovieStream::create(sink.get());
  if (!writer || !stream) return false;
  *stream = ComPtr<IStream>(writer.get()).detach();

  std::u16string path;
  {
    SectionGuard guard(mainLock_);
    // Each call takes a new number starting at 100, so paths do not repeat within one registry.
    path = makeFakeMoviePath(movieCounter_++);
  }
  {
    SectionGuard guard(pendingLock_);
    pending_.emplace_back(path, sink);
  }
  // The host is recorded only when the new path parses back to its number, which hostOfMovie then
  // looks up.
  if (const auto parts = parseFakeMoviePath(path)) {
    SectionGuard guard(hostLock_);
    hosts_.emplace_back(parts->number, host);
  }
  // The reset URL first, so that the control drops the movie it plays and binds the new path.
  for (const char16_t* url : {kResetMovieUrl, path.c_str()}) {
    if (load) {
      LoadMovieBlock<wchar_t> block{layer, reinterpret_cast<const wchar_t*>(url), E_FAIL};
      SendMessageW(host, MHM_LOAD_MOVIE_W, 0, reinterpret_cast<LPARAM>(&block));
    } else {
      TextInBlock<wchar_t> block{reinterpret_cast<const wchar_t*>(url), E_FAIL};
      SendMessageW(host, MHM_PUT_MOVIE_W, 0, reinterpret_cast<LPARAM>(&block));
    }
  }
  return true;
}

bool MovieRegistry::putMovieFromMemory(HWND host, const void* data, size_t size, bool load,
                                       int layer) {
  IStream* stream = nullptr;
  if (!putMovieUsingStream(host, &stream, load, layer)) return false;
  ULONG written = 0;
  // Zero bytes skip Write, which for a count of 0 would finish the sink. The Release below
  // finishes it anyway when it drops the last reference.
  if (size > 0) stream->Write(data, static_cast<ULONG>(size), &written);
  stream->Release();
  return true;
}

HRESULT MovieRegistry::createRealMoniker(IMoniker* context, const wchar_t* url,
                                         IMoniker** moniker) const {
  lookUpUrlmon();
  if (!createUrlMoniker_) return MK_E_NOSTORAGE;
  return createUrlMoniker_(context, url, moniker);
}

HRESULT MovieRegistry::registerCallback(IBindCtx* context, IBindStatusCallback* callback,
                                        IBindStatusCallback** previous) const {
  lookUpUrlmon();
  if (!registerBindStatusCallback_) return E_FAIL;
  return registerBindStatusCallback_(context, callback, previous, 0);
}

ComPtr<MovieStreamSink> MovieRegistry::takePendingStream(const std::u16string& url) {
  SectionGuard guard(pendingLock_);
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    // Only the first matching entry is removed and returned, so a second request for the same URL
    // gets null.
    if (sameMovieStream(it->first, url)) {
      ComPtr<MovieStreamSink> sink = it->second;
      pending_.erase(it);
      return sink;
    }
  }
  return nullptr;
}

HWND MovieRegistry::hostOfMovie(int number) {
  SectionGuard guard(hostLock_);
  for (const auto& entry : hosts_) {
    if (entry.first == number) return entry.second;
  }
  return nullptr;
}

bool MovieRegistry::offerToHandlers(const std::u16string& url, MovieStream* stream) {
  SectionGuard guard(mainLock_);
  for (const Handler& handler : handlers_) {
    // given starts as the MovieStream each round. A handler keeps it, swaps in its own stream, or
    // clears it.
    IStream* given = stream;
    stream->AddRef();  // the handler's reference, when it keeps the stream
    HRESULT hr = E_FAIL;
    if (handler.wide) {
      hr = handler.wide(reinterpret_cast<const wchar_t*>(url.c_str()), &given, loader_,
                        handler.user);
    } else if (handler.ansi) {
      const std::string ansi = wideToAnsi(asWcstr(url));
      hr = handler.ansi(ansi.c_str(), &given, loader_, handler.user);
    }
    if (given == stream && (hr == S_OK || hr == MK_S_ASYNCHRONOUS)) return true;
    stream->Release();  // not kept by the handler
    if (given != stream) {
      if (!given) continue;
      // A replacement is copied in whatever hr the handler returned, and then the handler's
      // reference to it is dropped.
      copyStream(given, stream);
      given->Release();
      return true;
    }
  }
  // Also false when no handler is registered. mainLock_ stays held across every handler call.
  return false;
}

}  // namespace nxr

namespace nxr {

void MovieRegistry::addPendingBinding(PendingBinding* binding) {
  SectionGuard guard(bindingLock_);
  bindings_.push_back(binding);
}

void MovieRegistry::removePendingBinding(PendingBinding* binding) {
  SectionGuard guard(bindingLock_);
  std::erase(bindings_, binding);
}

}  // namespace nxr
