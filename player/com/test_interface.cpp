// IPlayerTest: the private interface tests use to raise events, change what the control
// reports and read back the calls it received.
#include "base/text.h"
#include "control.h"

namespace nxr::player {
namespace {

// Any value outside the three cases, none included, reports kFetchNone.
PlayerFetchState fetchState(Level::State state) {
  switch (state) {
    case Level::State::loading:
      return kFetchLoading;
    case Level::State::done:
      return kFetchDone;
    case Level::State::failed:
      return kFetchFailed;
    case Level::State::none:
      break;
  }
  return kFetchNone;
}

}  // namespace

STDMETHODIMP FlashControl::RaiseFlashCall(BSTR request, BSTR* reply) {
  // Cleared first so a value set during an earlier event is not returned; the container sets it
  // through SetReturnValue while fireEvent runs. A null reply pointer still fires the event.
  returnValue_.clear();
  VARIANT arg;
  arg.vt = VT_BSTR;
  arg.bstrVal = request;
  fireEvent(kDispidFlashCall, &arg, 1);
  return reply ? putBstr(reply, returnValue_) : S_OK;
}

STDMETHODIMP FlashControl::RaiseFSCommand(BSTR command, BSTR args) {
  VARIANT params[2];
  // Dispatch arguments are passed last first, so the container's handler receives the command,
  // then the args.
  params[0].vt = VT_BSTR;  // arguments in reverse order
  params[0].bstrVal = args;
  params[1].vt = VT_BSTR;
  params[1].bstrVal = command;
  fireEvent(kDispidFSCommand, params, 2);
  return S_OK;
}

STDMETHODIMP FlashControl::RaiseProgress(long percentDone) {
  fireProgress(percentDone);
  return S_OK;
}

STDMETHODIMP FlashControl::RaiseReadyStateChange(long newState) {
  fireReadyState(newState);
  return S_OK;
}

STDMETHODIMP FlashControl::SetReportedVersion(long version) {
  properties_.reportedVersion = version;
  return S_OK;
}

STDMETHODIMP FlashControl::SetCallFunctionAnswer(BSTR answer) {
  return guarded([&] {
    callFunctionAnswer_ = fromBstr(answer);
    return S_OK;
  });
}

STDMETHODIMP FlashControl::GetCallCount(long* count) {
  if (!count) return E_POINTER;
  *count = log_.count();
  return S_OK;
}

STDMETHODIMP FlashControl::GetCall(long index, BSTR* text) {
  return guarded([&] {
    std::u16string entry;
    if (!log_.at(index, entry)) return E_INVALIDARG;
    return putBstr(text, entry);
  });
}

STDMETHODIMP FlashControl::ClearCallLog() {
  log_.clear();
  return S_OK;
}

STDMETHODIMP FlashControl::GetMovieInfo(PlayerMovieInfo* info) {
  // Starts from the ready state with the other fields empty; with no level 0 only the ready state
  // is filled.
  if (!info) return E_POINTER;
  *info = PlayerMovieInfo{readyState_, 0, 0, 0, 0, 0, 0, 0, -1, 0, kFetchNone};
  levels_.inspect(0, [info](const Level* level) {
    if (!level) return;
    info->bytesLoaded = long(level->bytes.size());
    info->loadState = fetchState(level->state());
    // The byte count and load state are known as soon as loading starts; the header fields only
    // once the movie is parsed.
    if (!level->parsed) return;
    const SwfMovie& m = level->movie;
    info->swfVersion = m.version;
    info->compressed = m.compressed;
    // Sizes stay in twips: xMin 0 and xMax 11000 give 11000.
    info->widthTwips = m.xMax - m.xMin;
    info->heightTwips = m.yMax - m.yMin;
    info->frameRate = m.frameRate;
    info->frameCount = m.frameCount;
    info->framesLoaded = long(m.framesLoaded);
    info->backgroundColor = m.backgroundColor ? long(*m.backgroundColor) : -1;
  });
  return S_OK;
}

STDMETHODIMP FlashControl::LoadLibraryThroughImports(const char* name, HMODULE* module) {
  if (!module) return E_POINTER;
  *module = LoadLibraryA(name);  // the caller owns the library
  // On failure *module is null and the Win32 error comes back as an HRESULT.
  return *module ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

STDMETHODIMP FlashControl::GetModuleHandleThroughImports(const char* name, HMODULE* module) {
  if (!module) return E_POINTER;
  *module = GetModuleHandleA(name);
  // GetModuleHandleA adds no reference, so the caller must not free this handle.
  return *module ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

STDMETHODIMP FlashControl::FetchResource(BSTR url) {
  return guarded([&] {
    // A relative URL resolves against the movie's URL; the load goes into kFetchSlot, the slot
    // GetFetchedResource reads.
    startLoad(kFetchSlot, resolveUrl(properties_.movieUrl, fromBstr(url)));
    return S_OK;
  });
}

STDMETHODIMP FlashControl::GetFetchedResource(long* state, BSTR* bytes) {
  if (!state || !bytes) return E_POINTER;
  *bytes = nullptr;
  HRESULT hr = S_OK;
  levels_.inspect(kFetchSlot, [&](const Level* level) {
    if (!level) {
      *state = kFetchNone;
      return;
    }
    *state = level->failed ? kFetchFailed : level->active ? kFetchLoading : kFetchDone;
    // Failed wins over active, so a load that failed reports failed; bytes are returned only when
    // done, and *bytes stays null otherwise.
    if (*state != kFetchDone) return;
    *bytes = SysAllocStringByteLen(reinterpret_cast<const char*>(level->bytes.data()),
                                   UINT(level->bytes.size()));
    // SysAllocStringByteLen has copied the raw bytes into a BSTR of that byte length, which the
    // caller frees; a failed allocation gives E_OUTOFMEMORY.
    if (!*bytes) hr = E_OUTOFMEMORY;
  });
  return hr;
}

STDMETHODIMP FlashControl::SetMenuPopups(BOOL enabled) {
  // Any nonzero BOOL counts as enabled.
  menuPopups_ = enabled != FALSE;
  return S_OK;
}

STDMETHODIMP FlashControl::SetAcceleratorKey(UINT virtualKey) {
  acceleratorKey_ = virtualKey;
  return S_OK;
}

}  // namespace nxr::player
