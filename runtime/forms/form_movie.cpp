// How a form's movie reaches its host: newer movies from memory, older ones through the bridge
// movie written beside them in the work folder; and the form's answer to the control's requests
// for further files.
#include <objbase.h>

#include <algorithm>
#include <vector>

#include "base/win.h"
#include "forms/form_window.h"
#include "interfaces/host_messages.h"
#include "moviehost/movie_host.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {

namespace {

constexpr UINT kHostBackgroundColor = 0x1539;
constexpr UINT kHostMovie = 0x153E;
constexpr UINT kHostBase = 0x154E;
constexpr UINT kHostScale = 0x1552;
// Files are copied into the stream in pieces of this size.
constexpr DWORD kCopyPiece = 0x100000;

}  // namespace

bool FormWindow::loadFormMovie(const FormRecord& record, const std::u16string& workFolder) {
  const int version = record.movieVersion();
  if (version >= 9) {
    const std::u16string directory = workingDirectory();
    TextInBlock<wchar_t> base{asWcstr(directory), E_FAIL};
    if (FAILED(sendHost(kHostBase, base))) return false;
    const std::vector<uint8_t> movie = record.movieBytes();
    PutMovieFromMemoryBlock block{movie.data(), static_cast<uint32_t>(movie.size())};
    SendMessageW(host_, MHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&block));
    const std::u16string scale = scaleModeText(record.scaleMovie, record.keepAspect);
    TextInBlock<wchar_t> scaleBlock{asWcstr(scale), E_FAIL};
    sendHost(kHostScale, scaleBlock);
    return true;
  }
  return loadOlderMovie(record, workFolder, version);
}

bool FormWindow::loadOlderMovie(const FormRecord& record, const std::u16string& workFolder,
                                int version) {
  std::vector<uint8_t> movie = record.movieBytes();
  // Older movies play as version 8, the bridge movie's own version.
  if (version < 8 && movie.size() > 3) movie[3] = 8;
  const std::u16string dataPath = workFolder + u"\\" + movieDataFileName(index_);
  const std::u16string bridgePath = workFolder + u"\\" + bridgeMovieFileName(index_);
  if (!writeWholeFile(dataPath, movie.data(), movie.size())) return false;

  const std::optional<std::vector<uint8_t>> bridge = context_.bridgeMovie();
  if (!bridge) return false;
  const std::optional<std::vector<uint8_t>> marked = markedBridgeMovie(*bridge, index_);
  if (!marked) return false;
  if (!writeWholeFile(bridgePath, marked->data(), marked->size())) return false;

  TextInBlock<wchar_t> moviePath{asWcstr(bridgePath), E_FAIL};
  sendHost(kHostMovie, moviePath);
  const std::u16string scale = (flags_ & form_flags::kFixedStage)
                                   ? std::u16string(u"NoScale")
                                   : scaleModeText(record.scaleMovie, record.keepAspect);
  TextInBlock<wchar_t> scaleBlock{asWcstr(scale), E_FAIL};
  sendHost(kHostScale, scaleBlock);
  // The record and the control's BackgroundColor property both hold 0x00RRGGBB (the control
  // swaps red and blue itself when it paints), so the value goes through unchanged.
  ValueBlock colour{static_cast<int32_t>(record.backgroundColour & 0xFFFFFF), E_FAIL};
  sendHost(kHostBackgroundColor, colour);
  return true;
}

HRESULT WINAPI FormWindow::loadExternalResource(const wchar_t* url, IStream** stream,
                                                ControlLoader*, void*) {
  if (!url || !stream) return E_FAIL;
  const std::u16string path = resourcePathForUrl(fromWide(url), workingDirectory());
  ScopedFileHandle file(CreateFileW(asWcstr(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return E_FAIL;
  IStream* memory = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &memory)) || !memory) return E_FAIL;
  std::vector<uint8_t> piece(kCopyPiece);
  DWORD got = 0;
  while (ReadFile(file.get(), piece.data(), kCopyPiece, &got, nullptr) && got > 0) {
    ULONG written = 0;
    if (FAILED(memory->Write(piece.data(), got, &written)) || written != got) {
      memory->Release();
      return E_FAIL;
    }
  }
  LARGE_INTEGER start{};
  memory->Seek(start, STREAM_SEEK_SET, nullptr);
  // The registry takes this stream's reference in place of the one it offered.
  *stream = memory;
  return S_OK;
}

}  // namespace nxr
