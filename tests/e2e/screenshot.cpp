// Waits for a visible form window with the given caption, saves the whole display as a PNG file
// and then sends that window a close request, as a user closing the application would.
//   nxr_screenshot OUTPUT.png CAPTION [TIMEOUT_MS]
// Exit code 0 when the picture was written, 1 otherwise.
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes the most significant byte first, as PNG lengths, sizes and CRCs require; 0x0000010D
// becomes 00 00 01 0D.
void appendBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A chunk is length, four-byte type, data and CRC; the CRC covers the type and the data but not
// the length, which is why start is taken after the length is written.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  appendBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  appendBig32(out, static_cast<uint32_t>(crc));
}

// An 8-bit RGB PNG of top-down 32-bit BGRX rows.
bool writePng(const wchar_t* path, int width, int height, const std::vector<uint8_t>& bgrx) {
  std::vector<uint8_t> raw;
  // Each row is one filter byte plus three bytes per pixel, e.g. 1 + 1920 * 3 = 5761 bytes for a
  // row 1920 pixels wide.
  raw.reserve(static_cast<size_t>(height) * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const uint8_t* row = bgrx.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // The fourth byte of each pixel is dropped, and blue and red swap places to give RGB order.
      raw.push_back(row[x * 4 + 2]);
      raw.push_back(row[x * 4 + 1]);
      raw.push_back(row[x * 4]);
    }
  }
  // compressBound sizes the buffer for the worst case; packedSize is then cut to the real
  // compressed length.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
      Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  appendBig32(header, static_cast<uint32_t>(width));
  appendBig32(header, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
  // interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  FILE* file = _wfopen(path, L"wb");
  if (!file) return false;
  const bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  return fclose(file) == 0 && written;
}

bool captureScreen(const wchar_t* path) {
  // The size comes from the primary display, so the capture starts at that display's top-left
  // corner.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  // At 32 bits per pixel each row is exactly width * 4 bytes with no padding, the stride writePng
  // assumes.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (bitmap && bits) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GdiFlush makes sure the copy has finished before the section's bits are read directly.
    GdiFlush();
    const auto* pixels = static_cast<const uint8_t*>(bits);
    saved =
        writePng(path, width, height,
                 std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 4));
    // The original bitmap goes back into the memory context before the section is deleted.
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return saved;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: nxr_screenshot OUTPUT.png CAPTION [TIMEOUT_MS]\n", stderr);
    return 1;
  }
  // A non-numeric third argument reads as 0, which ends the wait after the first retry that still
  // finds no window.
  const DWORD timeout = argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 30000;
  HWND window = nullptr;
  const DWORD start = GetTickCount();
  while (!(window = FindWindowW(L"NXRBRIX3WINDOW", argv[2])) || !IsWindowVisible(window)) {
    // The unsigned subtraction still gives the elapsed time when the tick count wraps around.
    if (GetTickCount() - start > timeout) {
      std::fputs("nxr_screenshot: no visible form window with that caption\n", stderr);
      return 1;
    }
    Sleep(100);
  }
  Sleep(1500);  // the movies paint their first frames
  const bool saved = captureScreen(argv[1]);
  // The close request is posted without waiting, so the exit code depends only on whether the
  // picture was saved.
  PostMessageW(window, WM_CLOSE, 0, 0);
  return saved ? 0 : 1;
}
