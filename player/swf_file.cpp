/*
 * Reads a SWF movie's header and tags from bytes that may be only partly loaded. parseSwf and
 * readSwfBody both start with parseSwfSignature on the 8-byte signature. They then expand a "CWS"
 * body with zlib, or trim an "FWS" body to its stated length. Next they read the frame-size RECT
 * with BitReader and the frame rate and count, and last walk the tags with readTags, which fills
 * the SwfMovie. readSwfBody resets the movie and its output first, so it can be called again as
 * more bytes arrive.
 */
#include "swf_file.h"

#include <zlib.h>

#include <algorithm>

namespace nxr::player {
namespace {

constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagShowFrame = 1;
constexpr uint16_t kTagSetBackgroundColor = 9;
constexpr uint16_t kTagFrameLabel = 43;

uint32_t readU32(const uint8_t* p) {
  // Little-endian. p[3] is widened before the 24-bit shift so a high bit does not land in an int's
  // sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Reads bit fields most significant bit first, as RECT records are stored.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool read(unsigned count, uint32_t& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i) {
      // Running out of bytes mid-field returns false, with the position already advanced past the
      // bits that were read.
      if (bit_ / 8 >= bytes_.size()) return false;
      value = (value << 1) | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return true;
  }
  bool readSigned(unsigned count, int32_t& value) {
    uint32_t raw;
    if (!read(count, raw)) return false;
    // Sign extension. A 5-bit field 10110 (22) gets every bit from 5 up set, giving -10. A count
    // of 0 yields 0, and a full 32-bit count needs no extension.
    if (count > 0 && count < 32 && (raw & (1u << (count - 1)))) raw |= ~0u << count;
    value = int32_t(raw);
    return true;
  }
  // Rounds up to whole bytes, since the fields after the RECT start byte-aligned. For example,
  // nbits 15 uses 5 + 4*15 = 65 bits, which is 9 bytes.
  size_t bytesUsed() const { return (bit_ + 7) / 8; }

 private:
  std::span<const uint8_t> bytes_;
  size_t bit_ = 0;
};

// Expands the zlib stream after a "CWS" header as far as the available bytes allow, growing the
// output as it fills instead of trusting the stated length up front.
bool expand(std::span<const uint8_t> packed, size_t limit, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  int rc = Z_OK;
  out.clear();
  // Grows the output by doubling, to at least 64 KiB and at most limit. The loop ends once inflate
  // returns anything but Z_OK, or once the limit is reached.
  while (rc == Z_OK && out.size() < limit) {
    const size_t done = out.size();
    out.resize(std::min(limit, std::max<size_t>(done * 2, 64 * 1024)));
    z.next_out = out.data() + done;
    z.avail_out = uInt(out.size() - done);
    rc = inflate(&z, Z_SYNC_FLUSH);
    // total_out counts from the stream's start, so this trims the unwritten tail and makes the
    // next pass's `done` the true count.
    out.resize(z.total_out);
  }
  inflateEnd(&z);
  // Z_BUF_ERROR: the input ended early (the movie is still loading); what was expanded stays.
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

void readTags(std::span<const uint8_t> body, SwfMovie& movie) {
  size_t pos = 0;
  // Each tag header is a 16-bit word: the upper 10 bits are the code and the lower 6 the length.
  // 0x3F means a 32-bit length follows. For example, 0x0040 gives code 1 (ShowFrame) with length
  // 0.
  while (body.size() - pos >= 2) {
    const uint16_t codeAndLength = readU16(&body[pos]);
    pos += 2;
    const uint16_t code = codeAndLength >> 6;
    uint32_t length = codeAndLength & 0x3F;
    if (length == 0x3F) {
      if (body.size() - pos < 4) return;
      length = readU32(&body[pos]);
      pos += 4;
    }
    // pos never passes body.size(), so the subtraction cannot wrap. An incomplete tag stops the
    // walk and leaves complete false.
    if (length > body.size() - pos) return;  // the tag is not all there (yet)
    const uint8_t* data = &body[pos];
    pos += length;
    switch (code) {
      case kTagEnd:
        movie.complete = true;
        return;
      case kTagShowFrame:
        ++movie.framesLoaded;
        break;
      case kTagSetBackgroundColor:
        // Only the first SetBackgroundColor counts, and a tag shorter than 3 bytes is skipped.
        if (length >= 3 && !movie.backgroundColor) {
          movie.backgroundColor = (uint32_t(data[0]) << 16) | (data[1] << 8) | data[2];
        }
        break;
      case kTagFrameLabel: {
        // The label ends at its first NUL, or at the tag's end if there is none. It maps to the
        // number of ShowFrame tags before it, which is the 0-based frame it sits on. emplace keeps
        // the first frame for a repeated name.
        const auto* end = std::find(data, data + length, 0);
        movie.frameLabels.emplace(std::string(data, end), movie.framesLoaded);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

SwfStatus parseSwfSignature(std::span<const uint8_t> bytes, SwfMovie& movie) {
  if (bytes.size() < 8) return SwfStatus::tooShort;
  if (bytes[1] != 'W' || bytes[2] != 'S' || (bytes[0] != 'F' && bytes[0] != 'C')) {
    return SwfStatus::notSwf;
  }
  movie.compressed = bytes[0] == 'C';
  movie.version = bytes[3];
  movie.fileLength = readU32(&bytes[4]);
  return SwfStatus::ok;
}

SwfStatus parseSwf(std::span<const uint8_t> bytes, SwfMovie& movie) {
  std::vector<uint8_t> body;
  return readSwfBody(bytes, movie, body);
}

SwfStatus readSwfBody(std::span<const uint8_t> bytes, SwfMovie& movie, std::vector<uint8_t>& out) {
  // Reset so that labels and flags from an earlier call do not carry over.
  movie = SwfMovie{};
  out.clear();
  if (const SwfStatus status = parseSwfSignature(bytes, movie); status != SwfStatus::ok) {
    return status;
  }
  std::vector<uint8_t> expanded;
  std::span<const uint8_t> body = bytes.subspan(8);
  if (movie.compressed) {
    // The stated length minus the 8-byte header, clamped to 0 and to kMaxExpandedLength. For
    // example, fileLength 1000 allows 992 expanded bytes.
    const size_t limit =
        std::min<size_t>(movie.fileLength < 8 ? 0 : movie.fileLength - 8, kMaxExpandedLength);
    if (!expand(body, limit, expanded)) return SwfStatus::corrupt;
    body = expanded;
  } else if (movie.fileLength >= 8 && body.size() > movie.fileLength - 8) {
    body = body.first(movie.fileLength - 8);  // bytes after the stated end are not the movie's
  }

  // `out` is filled before the RECT is checked, so a tooShort from there still leaves it holding
  // the body.
  out.assign(body.begin(), body.end());
  BitReader bits(body);
  uint32_t nbits;
  // nbits comes from 5 bits, so it is 0 to 31.
  if (!bits.read(5, nbits) || !bits.readSigned(nbits, movie.xMin) ||
      !bits.readSigned(nbits, movie.xMax) || !bits.readSigned(nbits, movie.yMin) ||
      !bits.readSigned(nbits, movie.yMax)) {
    return SwfStatus::tooShort;
  }
  const size_t rectBytes = bits.bytesUsed();
  // Frame rate and frame count follow the RECT, 16 bits each, little-endian.
  if (body.size() < rectBytes + 4) return SwfStatus::tooShort;
  movie.frameRate = readU16(&body[rectBytes]);
  movie.frameCount = readU16(&body[rectBytes + 2]);
  readTags(body.subspan(rectBytes + 4), movie);
  return SwfStatus::ok;
}

}  // namespace nxr::player
