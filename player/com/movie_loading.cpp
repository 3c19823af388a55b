// Transfers: a local file read at once, or a URL moniker bound with the control's own
// IBindStatusCallback, which accepts the bytes in as many OnDataAvailable calls as the source
// makes and finishes at OnStopBinding.
#include "movie_loading.h"

#include <urlmon.h>

#include <memory>
#include <new>

#include "base/code_page.h"
#include "base/win.h"
#include "module.h"

namespace nxr::player {
namespace {

// Feeds a movie's bytes to a LoadTarget in 64 KiB chunks, either from a local file read
// synchronously or from a URL moniker bound asynchronously. bindUrl registers a BindCallback that
// reaches the target only through the shared LoadChannel, taking a Hold for each report, so a
// binding that outlives the control reports into an empty channel. A transfer's end goes to
// onLoadDone from readFile itself, from OnStopBinding, or from bindUrl when the bind fails at once
// or completes synchronously.
constexpr ULONG kReadChunk = 64 * 1024;

// Allocates without throwing, so it yields null when memory is short and each caller reports
// E_OUTOFMEMORY instead.
std::unique_ptr<uint8_t[]> readBuffer() {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kReadChunk]);
}

// The control's IBindStatusCallback for one transfer.
class BindCallback final : public IBindStatusCallback {
 public:
  BindCallback(std::shared_ptr<LoadChannel> channel, int slot, uint32_t generation)
      : channel_(std::move(channel)), slot_(slot), generation_(generation) {}
  BindCallback(const BindCallback&) = delete;
  BindCallback& operator=(const BindCallback&) = delete;

  bool stopped() const { return stopped_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IBindStatusCallback) return E_NOINTERFACE;
    *out = static_cast<IBindStatusCallback*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG count = InterlockedDecrement(&refs_);
    if (count == 0) delete this;
    return count;
  }

  STDMETHODIMP OnStartBinding(DWORD, IBinding* binding) override {
    binding_ = binding;
    return S_OK;
  }
  STDMETHODIMP GetPriority(LONG* priority) override {
    if (!priority) return E_POINTER;
    *priority = THREAD_PRIORITY_NORMAL;
    return S_OK;
  }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  STDMETHODIMP OnStopBinding(HRESULT result, LPCWSTR) override {
    // Set before reporting, so that bindUrl, seeing it after BindToStorage returns, knows the end
    // was already reported and does not report it again.
    stopped_ = true;
    binding_.reset();
    if (LoadChannel::Hold target{*channel_}) target->onLoadDone(slot_, generation_, result);
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override {
    if (!flags || !info) return E_POINTER;
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
    const DWORD size = info->cbSize;
    // cbSize is kept because the caller sets it to the size of the structure it passes, and only
    // that much may be cleared.
    ZeroMemory(info, size);
    info->cbSize = size;
    info->dwBindVerb = BINDVERB_GET;
    return S_OK;
  }
  // Reads everything the stream has now; a source may hand a new stream with every call or
  // the same one, growing.
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override {
    if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm) return S_OK;
    LoadChannel::Hold target{*channel_};
    const auto chunk = readBuffer();
    if (!chunk) return E_OUTOFMEMORY;
    for (;;) {
      ULONG read = 0;
      const HRESULT hr = medium->pstm->Read(chunk.get(), kReadChunk, &read);
      if (read > 0 && target) target->onLoadData(slot_, generation_, chunk.get(), read);
      // The loop ends on any Read result other than S_OK, such as the end of the stream or no more
      // data yet, and on an empty read; a later OnDataAvailable picks up from there. With the
      // channel closed, the stream is still drained and its bytes dropped.
      if (hr != S_OK || read == 0) break;
    }
    return S_OK;
  }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  ~BindCallback() = default;

  // Keeps DllCanUnloadNow answering S_FALSE while a binding still holds this callback, even after
  // the control is gone.
  ModuleReference moduleReference_;
  // The first reference is the one bindUrl's ComPtr attaches, and it is dropped when bindUrl
  // returns.
  LONG refs_ = 1;
  std::shared_ptr<LoadChannel> channel_;
  int slot_;
  uint32_t generation_;
  ComPtr<IBinding> binding_;
  bool stopped_ = false;
};

}  // namespace

void LoadChannel::close() {
  // close and the Hold constructor share this lock, so once close returns no new Hold can acquire
  // the target, while a Hold made earlier keeps its own reference until it ends.
  SectionGuard locked(lock_);
  target_ = nullptr;
}

LoadChannel::Hold::Hold(LoadChannel& channel) {
  SectionGuard locked(channel.lock_);
  if (channel.target_ && channel.target_->tryAcquire()) target_ = channel.target_;
}

LoadChannel::Hold::~Hold() {
  if (target_) target_->releaseAcquired();  // may be the last reference
}

bool readFile(LoadTarget& target, int slot, uint32_t generation, const std::u16string& path) {
  ScopedFileHandle file(CreateFileA(wideToAnsi(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only a failed open returns false, which leaves the caller free to try the path another way;
  // once the file is open, every outcome, including a read error halfway, goes to onLoadDone and
  // returns true.
  if (!file) return false;
  const auto chunk = readBuffer();
  if (!chunk) {
    target.onLoadDone(slot, generation, E_OUTOFMEMORY);
    return true;
  }
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk.get(), kReadChunk, &read, nullptr)) {
      target.onLoadDone(slot, generation, HRESULT_FROM_WIN32(GetLastError()));
      return true;
    }
    // A successful read of zero bytes is the end of the file.
    if (read == 0) break;
    target.onLoadData(slot, generation, chunk.get(), read);
  }
  target.onLoadDone(slot, generation, S_OK);
  return true;
}

void bindUrl(const std::shared_ptr<LoadChannel>& channel, LoadTarget& target, int slot,
             uint32_t generation, const std::u16string& url) {
  ComPtr<IMoniker> moniker;
  HRESULT hr = CreateURLMoniker(nullptr, asWcstr(url), moniker.put());
  ComPtr<IBindCtx> context;
  if (SUCCEEDED(hr)) hr = CreateBindCtx(0, context.put());
  ComPtr<BindCallback> callback;
  if (SUCCEEDED(hr)) {
    callback =
        ComPtr<BindCallback>::attach(new (std::nothrow) BindCallback(channel, slot, generation));
    if (!callback) hr = E_OUTOFMEMORY;
  }
  // A failure to create the moniker, the bind context or the callback is reported here, since no
  // binding exists yet to report it.
  if (FAILED(hr)) {
    target.onLoadDone(slot, generation, hr);
    return;
  }
  ComPtr<IBindStatusCallback> previous;
  hr = RegisterBindStatusCallback(context.get(), callback.get(), previous.put(), 0);
  ComPtr<IStream> stream;
  if (SUCCEEDED(hr)) {
    hr = moniker->BindToStorage(context.get(), nullptr, IID_IStream, stream.putVoid());
  }
  // With the asynchronous flags, BindToStorage may return a success code other than S_OK, such as
  // MK_S_ASYNCHRONOUS; then neither branch runs, and the callback delivers the data and the end
  // later.
  if (hr == S_OK && stream && !callback->stopped()) {
    // Completed at once: the stream holds the whole resource.
    const auto chunk = readBuffer();
    for (; chunk;) {
      ULONG read = 0;
      const HRESULT readResult = stream->Read(chunk.get(), kReadChunk, &read);
      if (read > 0) target.onLoadData(slot, generation, chunk.get(), read);
      if (readResult != S_OK || read == 0) break;
    }
    target.onLoadDone(slot, generation, chunk ? S_OK : E_OUTOFMEMORY);
  } else if (FAILED(hr) && !callback->stopped()) {
    target.onLoadDone(slot, generation, hr);
  }
}

}  // namespace nxr::player
