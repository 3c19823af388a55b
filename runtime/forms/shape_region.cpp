/*
 * Turns a BMP file image into a screen bitmap, and that bitmap into a window region. bitmapPixels
 * reads the bitmap back as top-down 32-bit pixels, and opaqueRuns cuts those pixels into one-row
 * rectangles. regionFromRects makes a region for each band of rectangles, and RegionMerger ORs the
 * bands into one. setFrameRegion hands the finished region to the frame, and FormShape runs these
 * steps in order, keeping the bitmap while the frame keeps the region.
 */
#include "forms/shape_region.h"

#include <algorithm>
#include <cstring>

#include "forms/bitmap_file.h"
#include "support/files.h"

namespace nxr {

namespace {

// One ExtCreateRegion request for the rectangles; none when the system refuses it.
ScopedRegion createRegion(std::span<const ShapeRect> rects) {
  // The rectangles are copied into the buffer as RECTs byte for byte, which needs both types to be
  // four 32-bit edges of the same size.
  static_assert(sizeof(ShapeRect) == sizeof(RECT));
  const size_t bytes = sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT);
  std::vector<uint8_t> data(bytes);
  auto* region = reinterpret_cast<RGNDATA*>(data.data());
  region->rdh.dwSize = sizeof(RGNDATAHEADER);
  region->rdh.iType = RDH_RECTANGLES;
  region->rdh.nCount = static_cast<DWORD>(rects.size());
  region->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  // The bound is the union of all rectangles: (0,0,4,1) and (2,1,3,2) give (0,0,4,2). With no
  // rectangles the bound stays all zero and the request is for an empty region.
  RECT bounds{0, 0, 0, 0};
  if (!rects.empty()) bounds = {rects[0].left, rects[0].top, rects[0].right, rects[0].bottom};
  for (const ShapeRect& r : rects) {
    bounds.left = std::min<LONG>(bounds.left, r.left);
    bounds.top = std::min<LONG>(bounds.top, r.top);
    bounds.right = std::max<LONG>(bounds.right, r.right);
    bounds.bottom = std::max<LONG>(bounds.bottom, r.bottom);
  }
  region->rdh.rcBound = bounds;
  if (!rects.empty()) std::memcpy(region->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return ScopedRegion(ExtCreateRegion(nullptr, static_cast<DWORD>(bytes), region));
}

// Regions merged as they come, pairwise like a binary counter: two regions of the same rank
// (each the union of 2^rank bands) become one of the next rank. Each band takes part in few
// combinations, and only a handful of region handles exist at any time.
class RegionMerger {
 public:
  // Works like a binary-counter carry. With ranks [1, 0] on the stack, a new band merges into the
  // rank-0 entry, that result merges into the rank-1 entry, and one rank-2 entry remains. Ranks
  // fall strictly from bottom to top, so n bands leave at most one entry per set bit of n. A
  // failed combine gives false.
  bool add(ScopedRegion region) {
    int rank = 0;
    while (!stack_.empty() && stack_.back().rank == rank) {
      if (!combine(stack_.back().region, region)) return false;
      region = std::move(stack_.back().region);
      stack_.pop_back();
      ++rank;
    }
    stack_.push_back({std::move(region), rank});
    return true;
  }
  // Folds the remaining entries from the top down into one region. Gives none when no band was
  // added or when any combine fails.
  ScopedRegion finish() {
    if (stack_.empty()) return {};
    ScopedRegion result = std::move(stack_.back().region);
    stack_.pop_back();
    while (!stack_.empty()) {
      if (!combine(stack_.back().region, result)) return {};
      result = std::move(stack_.back().region);
      stack_.pop_back();
    }
    return result;
  }

 private:
  struct Entry {
    ScopedRegion region;
    int rank;
  };
  // ORs other into the region held by into, in place, so into keeps its handle.
  static bool combine(ScopedRegion& into, const ScopedRegion& other) {
    return CombineRgn(into.get(), into.get(), other.get(), RGN_OR) != ERROR;
  }
  std::vector<Entry> stack_;
};

// One request for each band of at most band consecutive rectangles; a band the system refuses
// is halved until a single rectangle is refused.
bool addBands(RegionMerger& merger, std::span<const ShapeRect> rects, size_t band) {
  // Example: 70 rectangles with a band of 32 give requests of 32, 32 and 6. If the second request
  // is refused it is retried as two bands of 16. An odd 5 splits into 3 and 2, since (5 + 1) / 2
  // is 3.
  for (size_t at = 0; at < rects.size(); at += band) {
    std::span<const ShapeRect> part = rects.subspan(at, std::min(band, rects.size() - at));
    ScopedRegion piece = createRegion(part);
    if (piece) {
      if (!merger.add(std::move(piece))) return false;
    } else if (part.size() <= 1 || !addBands(merger, part, (part.size() + 1) / 2)) {
      return false;
    }
  }
  return true;
}

}  // namespace

ScopedBitmap loadShapeBitmap(std::span<const uint8_t> file) {
  const std::optional<BitmapFileLayout> layout = bitmapFileLayout(file);
  if (!layout) return {};
  // The information is copied so that it is suitably aligned for the system.
  std::vector<uint8_t> info(file.begin() + layout->infoOffset,
                            file.begin() + layout->infoOffset + layout->infoSize);
  const auto* header = reinterpret_cast<const BITMAPINFO*>(info.data());
  ScopedGetDc screen(nullptr);
  // CBM_INIT fills the new bitmap from the file's pixels at the data offset, converted to the
  // screen's format through the copied header.
  return ScopedBitmap(CreateDIBitmap(screen.get(), &header->bmiHeader, CBM_INIT,
                                     file.data() + layout->dataOffset, header, DIB_RGB_COLORS));
}

std::vector<uint32_t> bitmapPixels(HBITMAP bitmap, int32_t* width, int32_t* height) {
  BITMAP about{};
  if (!bitmap || !GetObjectW(bitmap, sizeof about, &about) || about.bmWidth <= 0 ||
      about.bmHeight <= 0) {
    return {};
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = about.bmWidth;
  info.bmiHeader.biHeight = -about.bmHeight;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // 32-bit rows need no padding, so the buffer holds exactly width times height values; the
  // product is taken as size_t.
  std::vector<uint32_t> pixels(static_cast<size_t>(about.bmWidth) * about.bmHeight);
  ScopedGetDc screen(nullptr);
  // GetDIBits returns the number of rows it copied, and anything short of the full height counts
  // as failure. On failure width and height are left untouched.
  if (GetDIBits(screen.get(), bitmap, 0, about.bmHeight, pixels.data(), &info, DIB_RGB_COLORS) !=
      about.bmHeight) {
    return {};
  }
  *width = about.bmWidth;
  *height = about.bmHeight;
  return pixels;
}

ScopedRegion regionFromRects(std::span<const ShapeRect> rects, size_t rectsPerBand) {
  // No rectangles still make a request, for an empty region, instead of giving none.
  if (rects.empty()) return createRegion(rects);
  RegionMerger merger;
  // A band size of 0 is raised to 1; with 0 the band loop would never advance.
  if (!addBands(merger, rects, std::max<size_t>(rectsPerBand, 1))) return {};
  return merger.finish();
}

ScopedRegion regionFromBitmap(HBITMAP bitmap, int32_t dx, int32_t dy) {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels = bitmapPixels(bitmap, &width, &height);
  if (pixels.empty()) return {};
  // The stride equals the width because 32-bit rows carry no padding.
  return regionFromRects(opaqueRuns(pixels.data(), width, height, width, dx, dy));
}

bool setFrameRegion(HWND frame, ScopedRegion region) {
  if (!region) return false;
  // When the system refuses the region, it is still held here and is freed as region goes out of
  // scope.
  if (!SetWindowRgn(frame, region.get(), TRUE)) return false;
  region.release();  // the window owns it now
  return true;
}

bool FormShape::setFromBytes(HWND frame, std::span<const uint8_t> file, int32_t dx, int32_t dy) {
  // The old bitmap is freed before the new one is made.
  bitmap_.reset();
  bitmap_ = loadShapeBitmap(file);
  if (!bitmap_) return false;
  // Whether the frame accepted the region does not change the result.
  setFrameRegion(frame, regionFromBitmap(bitmap_.get(), dx, dy));
  return true;
}

bool FormShape::setFromFile(HWND frame, const std::u16string& path, int32_t dx, int32_t dy) {
  std::optional<std::vector<uint8_t>> file = readWholeFile(path);
  if (!file) return false;
  return setFromBytes(frame, *file, dx, dy);
}

void FormShape::remove(HWND frame) { SetWindowRgn(frame, nullptr, TRUE); }

}  // namespace nxr
