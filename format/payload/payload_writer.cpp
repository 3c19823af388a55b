/*
 * RecordWriter walks the field tables shared with the reader and appends each field to a
 * PayloadWriter's growing byte vector. It skips any field newer than the record's version, so the
 * version field has to be visited first. makePayload puts the marker first and the project record
 * after it, so the reader's marker scan stops right at the record. packImage and makeBlob produce
 * the scrambled forms that the record stores. Variables named in PlainValues are written as plain
 * text instead of their stored cipher bytes.
 */
#include "format/payload/payload_writer.h"

#include <zlib.h>

#include "base/text.h"
#include "format/payload/payload_format.h"

namespace nxr {

namespace {

class RecordWriter {
 public:
  RecordWriter(PayloadWriter& writer, const PlainValues& plain) : w_(writer), plain_(plain) {}

  // Sets the version that take() checks for every later field. Until this runs, version_ is 0, so
  // any field visited earlier would be dropped.
  void version(const char*, const int32_t& v) {
    w_.writeInt(v);
    version_ = v;
  }
  void integer(int from, const char*, const int32_t& v) {
    if (take(from)) w_.writeInt(v);
  }
  void boolean(int from, const char*, const bool& v) {
    if (take(from)) w_.writeBool(v);
  }
  void text(int from, const char*, const std::u16string& v) {
    if (take(from)) w_.writeText(v);
  }
  void data(int from, const char*, const std::vector<uint8_t>& v, int) {
    if (take(from)) w_.writeSized(v);
  }
  // The layout is the stored size, then the unpacked size, then the stored bytes, the order
  // PackedImage::read expects. The key offset goes unused because stored is already scrambled.
  void image(int from, const char*, const PackedImage& v, int) {
    if (!take(from)) return;
    w_.writeInt(static_cast<int32_t>(v.stored.size()));
    w_.writeInt(v.unpackedSize);
    w_.writeBytes(v.stored.data(), v.stored.size());
  }
  void forms(int from, const char*, const std::vector<FormRecord>& list) {
    if (!take(from)) return;
    w_.writeInt(static_cast<int32_t>(list.size()));
    for (const FormRecord& form : list) {
      // Each form gets its own writer, so the form's recordVersion, not the project's
      // formatVersion, decides which of its fields are written.
      RecordWriter fields(w_, plain_);
      visitFormRecord(fields, form);
    }
  }
  void blobList(int from, const char*, const std::vector<EmbeddedBlob>& list) {
    if (!take(from)) return;
    w_.writeInt(static_cast<int32_t>(list.size()));
    for (const EmbeddedBlob& blob : list) writeBlob(blob);
  }
  void valueMap(int from, const char* name, const std::map<std::u16string, SecureValue>& map) {
    if (!take(from)) return;
    const std::string field = name;
    // The field name picks the plain map. Any name other than "secureVariables" falls to
    // globalVariables.
    const auto& plain =
        field == "secureVariables" ? plain_.secureVariables : plain_.globalVariables;
    w_.writeInt(static_cast<int32_t>(map.size()));
    for (const auto& [key, value] : map) {
      w_.writeText(key);
      const auto text = plain.find(key);
      // Each entry is its text key followed by a tag. Tag 0 is followed by the plain text when the
      // plain map holds the key. Otherwise tag 1 is followed by the sized cipher bytes.
      if (text != plain.end()) {
        w_.writeInt(0);
        w_.writeText(text->second);
      } else {
        w_.writeInt(1);
        w_.writeSized(value.data());
      }
    }
  }
  void blobMap(int from, const char*, const std::map<std::u16string, EmbeddedBlob>& map) {
    if (!take(from)) return;
    w_.writeInt(static_cast<int32_t>(map.size()));
    for (const auto& [key, blob] : map) {
      w_.writeText(key);
      writeBlob(blob);
    }
  }
  // A spare field is always written as a single int 0. Read as a text, list or data field, that is
  // a zero length, count or size, so nothing follows it.
  void spareInt(int from) {
    if (take(from)) w_.writeInt(0);
  }
  void spareBool(int from) { spareInt(from); }
  void spareText(int from) { spareInt(from); }       // an empty text is its zero length
  void spareValueList(int from) { spareInt(from); }  // no items
  void spareData(int from) { spareInt(from); }       // no bytes

 private:
  bool take(int from) const { return from <= version_; }
  // Writes a reserved int 0 ahead of the size and the bytes, matching EmbeddedBlob::read, which
  // reads the reserved int and discards it.
  void writeBlob(const EmbeddedBlob& blob) {
    w_.writeInt(0);
    w_.writeSized(blob.stored);
  }

  PayloadWriter& w_;
  const PlainValues& plain_;
  int32_t version_ = 0;
};

}  // namespace

void PayloadWriter::writeInt(int32_t value) {
  // The cast to unsigned keeps the shifts well defined. For example, -2 is written as FE FF FF FF,
  // low byte first.
  const auto u = static_cast<uint32_t>(value);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  writeBytes(b, 4);
}

void PayloadWriter::writeText(const std::u16string& text) {
  std::string utf8 = utf16ToUtf8(text);
  // The length counts UTF-8 bytes, not UTF-16 units. For example, "é" is one unit but is stored
  // with length 2.
  writeInt(static_cast<int32_t>(utf8.size()));
  scrambleText(reinterpret_cast<uint8_t*>(utf8.data()), utf8.size());
  writeBytes(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void PayloadWriter::writeBytes(const uint8_t* data, size_t size) {
  out_.insert(out_.end(), data, data + size);
}

void PayloadWriter::writeSized(const std::vector<uint8_t>& data) {
  writeInt(static_cast<int32_t>(data.size()));
  writeBytes(data.data(), data.size());
}

void writeProjectRecord(PayloadWriter& writer, const ProjectData& project,
                        const PlainValues& plain) {
  RecordWriter fields(writer, plain);
  visitProjectData(fields, project);
}

std::vector<uint8_t> makePayload(const ProjectData& project, const PlainValues& plain) {
  PayloadWriter writer;
  writer.writeBytes(payloadMarker().data(), payloadMarker().size());
  writeProjectRecord(writer, project, plain);
  return writer.take();
}

PackedImage packImage(const std::vector<uint8_t>& plain, int keyOffset) {
  PackedImage image;
  // Empty input, or a zlib failure, yields an image with no stored bytes, which
  // PackedImage::unpack refuses.
  if (plain.empty()) return image;
  // compressBound sizes the buffer for the worst case. compress2 then sets size to the real packed
  // length, and the vector is shrunk to it.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return image;
  }
  packed.resize(size);
  image.stored = scrambledData(std::move(packed), keyOffset);
  // The plain size lets the reader size its inflate buffer and reject forged sizes.
  image.unpackedSize = static_cast<int32_t>(plain.size());
  return image;
}

EmbeddedBlob makeBlob(const std::vector<uint8_t>& plain) {
  EmbeddedBlob blob;
  blob.stored = scrambledData(plain, kBlobKeyOffset);
  return blob;
}

}  // namespace nxr
