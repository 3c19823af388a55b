/*
 * This file reads the project record from a PayloadReader into ProjectData and FormRecord through
 * RecordReader, a visitor over the same field tables the writer uses. readProject first scans for
 * the marker and then visits the project table. Each form record gets its own reader and version.
 * Stored bytes stay scrambled in the structures, and the accessors unscramble a copy on demand.
 * PackedImage::unpack also inflates with zlib, after bounding the size the record claims.
 */
#include "format/payload/project_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "format/payload/payload_format.h"
#include "format/payload/payload_reader.h"
#include "format/payload/secure_value_read.h"

namespace nxr {

namespace {

// zlib cannot expand data by more than about 1032 to 1; an unpacked size beyond that bound is
// forged, and allocating it would let a small payload claim a huge buffer.
constexpr int64_t kMaxInflateRatio = 1032;
// The slack keeps the bound usable for tiny inputs. For example, 10 stored bytes allow at most 10
// * 1032 + 1024 = 11344 unpacked bytes.
constexpr int64_t kInflateSlack = 1024;

// Reads the fields of a record in the order of its table, skipping those newer than the record's
// version. The first failed field stops the reading; later fields are not touched.
class RecordReader {
 public:
  explicit RecordReader(PayloadReader& reader) : r_(reader) {}
  bool ok() const { return ok_; }

  // version_ is set even when the read fails. That does no harm, because ok_ is then false and
  // take() refuses every later field.
  void version(const char*, int32_t& v) {
    if (ok_) ok_ = r_.readInt(v);
    version_ = v;
  }
  void integer(int from, const char*, int32_t& v) {
    if (take(from)) ok_ = r_.readInt(v);
  }
  void boolean(int from, const char*, bool& v) {
    if (take(from)) ok_ = r_.readBool(v);
  }
  void text(int from, const char*, std::u16string& v) {
    if (take(from)) ok_ = r_.readText(v);
  }
  void data(int from, const char*, std::vector<uint8_t>& v, int) {
    int32_t size = 0;
    // readBlock returns empty for a size of 0 or less. It fails without allocating when the size
    // exceeds what is left of the input.
    if (take(from)) ok_ = r_.readInt(size) && r_.readBlock(size, v);
  }
  void image(int from, const char*, PackedImage& v, int) {
    if (take(from)) ok_ = v.read(r_);
  }
  // The minimum stored sizes are 4 for a form (at least its version int) and 8 for a blob (its
  // reserved int and its size int).
  void forms(int from, const char*, std::vector<FormRecord>& list) { readList(from, list, 4); }
  void blobList(int from, const char*, std::vector<EmbeddedBlob>& list) { readList(from, list, 8); }
  void valueMap(int from, const char*, std::map<std::u16string, SecureValue>& map) {
    readMap(from, map);
  }
  void blobMap(int from, const char*, std::map<std::u16string, EmbeddedBlob>& map) {
    readMap(from, map);
  }
  void spareInt(int from) {
    int32_t ignored = 0;
    if (take(from)) ok_ = r_.readInt(ignored);
  }
  void spareBool(int from) { spareInt(from); }
  void spareText(int from) {
    std::u16string ignored;
    if (take(from)) ok_ = r_.readText(ignored);
  }
  void spareValueList(int from) {
    int32_t count = 0;
    if (!take(from) || !readCount(count, 4)) return;
    for (int32_t i = 0; i < count && ok_; ++i) {
      SecureValue ignored;
      ok_ = readSecureValue(r_, ignored);
    }
  }
  void spareData(int from) {
    int32_t size = 0;
    if (take(from)) ok_ = r_.readInt(size) && r_.skip(size);
  }

 private:
  bool take(int from) const { return ok_ && from <= version_; }

  // A count of 0 or less means none. A count that could not fit in what is left of the input,
  // given the smallest stored size of one item, fails at once.
  bool readCount(int32_t& count, int minItemSize) {
    ok_ = r_.readInt(count);
    // The product is taken in 64 bits because a count near 2^31 times 8 overflows int32. For
    // example, a count of 1000 with item size 8 needs 8000 bytes, so it fails when only 100
    // remain.
    if (ok_ && count > 0 && static_cast<int64_t>(count) * minItemSize > r_.remaining()) ok_ = false;
    return ok_;
  }

  template <class Item>
  void readList(int from, std::vector<Item>& list, int minItemSize) {
    int32_t count = 0;
    if (!take(from) || !readCount(count, minItemSize)) return;
    for (int32_t i = 0; i < count && ok_; ++i) {
      Item item;
      ok_ = readItem(item);
      // Only complete items are kept. An item that fails partway is dropped and ends the list.
      if (ok_) list.push_back(std::move(item));
    }
  }

  template <class Item>
  bool readItem(Item& item) {
    // Secure values are read by a free function. Every other item type reads itself through its
    // member read().
    if constexpr (std::is_same_v<Item, SecureValue>) {
      return readSecureValue(r_, item);
    } else {
      return item.read(r_);
    }
  }

  template <class Item>
  void readMap(int from, std::map<std::u16string, Item>& map) {
    int32_t count = 0;
    // The minimum of 8 per entry covers the name's length int plus at least four bytes of the
    // item.
    if (!take(from) || !readCount(count, 8)) return;
    for (int32_t i = 0; i < count && ok_; ++i) {
      std::u16string name;
      Item item;
      ok_ = r_.readText(name) && readItem(item);
      // A later item of the same name replaces the earlier one.
      if (ok_) map.insert_or_assign(std::move(name), std::move(item));
    }
  }

  PayloadReader& r_;
  bool ok_ = true;
  int32_t version_ = 0;
};

// Scrambling is its own inverse, so scrambling again restores the plain bytes. Working on a copy
// leaves the stored field scrambled.
std::vector<uint8_t> unscrambledCopy(const std::vector<uint8_t>& stored, int keyOffset) {
  return scrambledData(stored, keyOffset);
}

}  // namespace

// EmbeddedBlob

std::vector<uint8_t> EmbeddedBlob::bytes() const { return unscrambledCopy(stored, kBlobKeyOffset); }

// The reserved int is read and discarded.
bool EmbeddedBlob::read(PayloadReader& reader) {
  int32_t reserved = 0;
  int32_t size = 0;
  return reader.readInt(reserved) && reader.readInt(size) && reader.readBlock(size, stored);
}

// PackedImage

std::optional<std::vector<uint8_t>> PackedImage::unpack(int keyOffset) const {
  // An empty image, or a negative claimed size, yields nothing.
  if (stored.empty() || unpackedSize < 0) return std::nullopt;
  if (unpackedSize > static_cast<int64_t>(stored.size()) * kMaxInflateRatio + kInflateSlack) {
    return std::nullopt;
  }
  const std::vector<uint8_t> packed = unscrambledCopy(stored, keyOffset);
  // At least one byte is allocated so the buffer has valid storage even when the claimed size is
  // 0. uncompress then reports the real length, and the buffer is cut to it.
  std::vector<uint8_t> out(std::max<size_t>(1, static_cast<size_t>(unpackedSize)));
  uLongf outSize = static_cast<uLongf>(unpackedSize);
  if (uncompress(out.data(), &outSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) {
    return std::nullopt;
  }
  out.resize(outSize);
  return out;
}

bool PackedImage::read(PayloadReader& reader) {
  int32_t storedSize = 0;
  return reader.readInt(storedSize) && reader.readInt(unpackedSize) &&
         reader.readBlock(storedSize, stored);
}

// FormRecord

std::vector<uint8_t> FormRecord::movieBytes() const {
  return unscrambledCopy(movie, kMovieKeyOffset);
}

std::vector<uint8_t> FormRecord::previewMovieBytes() const {
  return unscrambledCopy(previewMovie, kMovieKeyOffset);
}

bool FormRecord::writeMovieToFile(const std::u16string& path) const {
  std::FILE* file = openFile(path, "wb");
  if (!file) return false;
  const std::vector<uint8_t> plain = movieBytes();
  const bool written = std::fwrite(plain.data(), 1, plain.size(), file) == plain.size();
  // The close result is checked too, since buffered writes can first fail when the file is closed.
  return std::fclose(file) == 0 && written;
}

namespace {

// The scramble byte of the movie's fourth byte, where the SWF version is stored.
uint8_t versionKey(size_t movieSize) {
  // This is scrambleData's key for index 3: (33 * 3 + size + offset) mod 256. For example, a
  // 100-byte movie gives (199 + kMovieKeyOffset) mod 256.
  return static_cast<uint8_t>(33 * 3 + movieSize + kMovieKeyOffset);
}

}  // namespace

int FormRecord::movieVersion() const {
  // A movie shorter than four bytes has no version byte and reports 0.
  if (movie.size() < 4) return 0;
  return movie[3] ^ versionKey(movie.size());
}

// Only byte 3 is changed. It is rescrambled in place, so the rest of the movie stays as stored.
void FormRecord::setMovieVersion(uint8_t version) {
  if (movie.size() < 4) return;
  movie[3] = version ^ versionKey(movie.size());
}

std::optional<std::vector<uint8_t>> FormRecord::unpackShapeImage() const {
  return shapeImage.unpack(kMovieKeyOffset);
}

void FormRecord::setMovie(const std::vector<uint8_t>& plain) {
  movie = scrambledData(plain, kMovieKeyOffset);
}

bool FormRecord::read(PayloadReader& reader) {
  *this = FormRecord{};
  RecordReader fields(reader);
  visitFormRecord(fields, *this);
  return fields.ok();
}

// ProjectData

const EmbeddedBlob* ProjectData::findEmbeddedFile(const std::u16string& name) const {
  const auto it = files.find(name);
  return it == files.end() ? nullptr : &it->second;
}

const SecureValue* ProjectData::findSecureVariable(const std::u16string& name) const {
  const auto it = secureVariables.find(name);
  return it == secureVariables.end() ? nullptr : &it->second;
}

const SecureValue* ProjectData::findGlobalVariable(const std::u16string& name) const {
  const auto it = globalVariables.find(name);
  return it == globalVariables.end() ? nullptr : &it->second;
}

std::optional<std::vector<uint8_t>> ProjectData::unpackSplash() const {
  return splashImage.unpack(kSplashKeyOffset);
}

std::optional<std::vector<uint8_t>> ProjectData::unpackTrayIcon() const {
  return trayIconImage.unpack(kTrayIconKeyOffset);
}

bool ProjectData::read(PayloadReader& reader) {
  *this = ProjectData{};
  RecordReader fields(reader);
  visitProjectData(fields, *this);
  return fields.ok();
}

bool readProject(PayloadReader& reader, ProjectData& project) {
  project = ProjectData{};  // a record without a marker is fresh as well
  // The project is reset first, so it holds defaults even when no marker is found.
  return reader.findMarker() && project.read(reader);
}

bool readProject(const std::u16string& path, ProjectData& project) {
  PayloadReader reader;
  // The reader closes the file in its destructor on every path.
  if (!reader.open(path)) return false;
  return readProject(reader, project);
}

}  // namespace nxr
