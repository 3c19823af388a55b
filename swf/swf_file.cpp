/*
 * Reads SWF movie bytes that may still be arriving: checks the 8-byte signature, expands the zlib
 * body of "CWS" movies up to a capped length, reads the RECT frame header, then walks tags to
 * count frames, keep the first background colour and map frame labels. parseSwf and readSwfBody
 * both run expandSwfBody then readHeaderAndTags, differing only in whether the expanded bytes
 * outlive the call. SwfTagReader stops quietly where a tag is cut off, so a prefix of a movie
 * gives ok with what it holds.
 */
#include "swf/swf_file.h"

#include <zlib.h>

#include <algorithm>

#include "swf/codes.h"

namespace nxr::swf {
namespace {

// Little-endian; the top byte is widened before its shift so that a byte of 0x80 or more never
// lands in the sign bit of an int. The caller ensures 4 bytes are there.
uint32_t readU32(const uint8_t* p) {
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
      if (bit_ / 8 >= bytes_.size()) return false;
      value = (value << 1) | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return true;
  }
  bool readSigned(unsigned count, int32_t& value) {
    uint32_t raw;
    if (!read(count, raw)) return false;
    // Sign extension: with count 5 and raw 0b10011 (19) the top bit is set, the high bits are
    // filled and value becomes -13. Counts of 0 and 32 need none.
    if (count > 0 && count < 32 && (raw & (1u << (count - 1)))) raw |= ~0u << count;
    value = int32_t(raw);
    return true;
  }
  // Partial bytes round up: a RECT with 16-bit fields takes 5 + 4 × 16 = 69 bits, so 9 bytes.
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
  // The buffer at least doubles each round, starting at 64 KiB, but never passes limit, and
  // resizing to total_out trims it to what was written. With limit 100000 the rounds offer 65536,
  // then 100000 bytes; stopping at limit still counts as success.
  while (rc == Z_OK && out.size() < limit) {
    const size_t done = out.size();
    out.resize(std::min(limit, std::max<size_t>(done * 2, 64 * 1024)));
    z.next_out = out.data() + done;
    z.avail_out = uInt(out.size() - done);
    rc = inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
  }
  inflateEnd(&z);
  // Z_BUF_ERROR: the input ended early (the movie is still loading); what was expanded stays.
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

void readTags(std::span<const uint8_t> body, SwfMovie& movie) {
  SwfTagReader tags(body);
  SwfTag t;
  while (tags.next(t)) {
    switch (t.code) {
      case tag::ShowFrame:
        ++movie.framesLoaded;
        break;
      case tag::SetBackgroundColor:
        // Only the first tag with at least 3 bytes counts; bytes 12 34 56 give 0x123456.
        if (t.data.size() >= 3 && !movie.backgroundColor) {
          movie.backgroundColor = (uint32_t(t.data[0]) << 16) | (t.data[1] << 8) | t.data[2];
        }
        break;
      case tag::FrameLabel: {
        // The label ends at its first NUL, or at the tag's end without one; emplace keeps the
        // first frame for a repeated name, and the frame is the number of ShowFrames before the
        // label.
        const auto end = std::find(t.data.begin(), t.data.end(), 0);
        movie.frameLabels.emplace(std::string(t.data.begin(), end), movie.framesLoaded);
        break;
      }
      default:
        break;
    }
  }
  movie.complete = tags.ended();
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

SwfStatus expandSwfBody(std::span<const uint8_t> bytes, SwfMovie& movie,
                        std::vector<uint8_t>& storage, std::span<const uint8_t>& body) {
  if (const SwfStatus status = parseSwfSignature(bytes, movie); status != SwfStatus::ok) {
    return status;
  }
  body = bytes.subspan(8);
  if (movie.compressed) {
    // fileLength includes the 8-byte signature; a value below 8 gives limit 0, and a header
    // claiming 0xFFFFFFFF still expands at most kMaxExpandedLength bytes.
    const size_t limit =
        std::min<size_t>(movie.fileLength < 8 ? 0 : movie.fileLength - 8, kMaxExpandedLength);
    if (!expand(body, limit, storage)) return SwfStatus::corrupt;
    body = storage;
  } else if (movie.fileLength >= 8 && body.size() > movie.fileLength - 8) {
    body = body.first(movie.fileLength - 8);  // bytes after the stated end are not the movie's
  }
  return SwfStatus::ok;
}

SwfStatus readFrameHeader(std::span<const uint8_t> body, SwfMovie& movie, size_t& tagsAt) {
  BitReader bits(body);
  uint32_t nbits;
  if (!bits.read(5, nbits) || !bits.readSigned(nbits, movie.xMin) ||
      !bits.readSigned(nbits, movie.xMax) || !bits.readSigned(nbits, movie.yMin) ||
      !bits.readSigned(nbits, movie.yMax)) {
    return SwfStatus::tooShort;
  }
  const size_t rectBytes = bits.bytesUsed();
  if (body.size() < rectBytes + 4) return SwfStatus::tooShort;
  movie.frameRate = readU16(&body[rectBytes]);
  movie.frameCount = readU16(&body[rectBytes + 2]);
  tagsAt = rectBytes + 4;
  return SwfStatus::ok;
}

namespace {

// The frame header and the tags of an expanded body.
SwfStatus readHeaderAndTags(std::span<const uint8_t> body, SwfMovie& movie) {
  size_t tagsAt = 0;
  if (const SwfStatus status = readFrameHeader(body, movie, tagsAt); status != SwfStatus::ok) {
    return status;
  }
  readTags(body.subspan(tagsAt), movie);
  return SwfStatus::ok;
}

}  // namespace

SwfStatus parseSwf(std::span<const uint8_t> bytes, SwfMovie& movie) {
  movie = SwfMovie{};
  std::vector<uint8_t> expanded;
  std::span<const uint8_t> body;
  if (const SwfStatus status = expandSwfBody(bytes, movie, expanded, body);
      status != SwfStatus::ok) {
    return status;
  }
  return readHeaderAndTags(body, movie);
}

SwfStatus readSwfBody(std::span<const uint8_t> bytes, SwfMovie& movie, std::vector<uint8_t>& out) {
  movie = SwfMovie{};
  out.clear();
  std::vector<uint8_t> expanded;
  std::span<const uint8_t> body;
  if (const SwfStatus status = expandSwfBody(bytes, movie, expanded, body);
      status != SwfStatus::ok) {
    return status;
  }
  // out must not depend on the caller's bytes: a compressed body is moved in, a plain one copied.
  if (movie.compressed) {
    out = std::move(expanded);
  } else {
    out.assign(body.begin(), body.end());
  }
  return readHeaderAndTags(out, movie);
}

bool SwfTagReader::next(SwfTag& tag) {
  if (ended_ || truncated_ || pos_ == bytes_.size()) return false;
  const size_t start = pos_;
  if (bytes_.size() - pos_ < 2) {
    truncated_ = true;
    return false;
  }
  const uint16_t codeAndLength = readU16(&bytes_[pos_]);
  size_t at = pos_ + 2;
  // The low 6 bits are the length, the rest the code; 0x3F announces a 32-bit length. E.g. (43 <<
  // 6) | 2 is a FrameLabel of 2 bytes.
  uint32_t length = codeAndLength & 0x3F;
  if (length == 0x3F) {
    if (bytes_.size() - at < 4) {
      truncated_ = true;
      return false;
    }
    length = readU32(&bytes_[at]);
    at += 4;
  }
  // Comparing with the bytes left avoids adding a length near 4 GB to at.
  if (length > bytes_.size() - at) {  // the tag is not all there (yet)
    truncated_ = true;
    return false;
  }
  tag.code = codeAndLength >> 6;
  tag.data = bytes_.subspan(at, length);
  tag.offset = start;
  pos_ = at + length;
  // The End tag itself is handed out; only later calls return false.
  if (tag.code == swf::tag::End) ended_ = true;
  return true;
}

}  // namespace nxr::swf
