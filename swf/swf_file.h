// The SWF container: the signature, the zlib expansion of "CWS" movies, the frame header and the
// walk over tags; and the summary of a movie the player needs (version, frame size and rate,
// frame count, background colour, frame labels, how many frames the bytes hold).
// Portable: built in every tree and tested natively.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nxr::swf {

struct SwfMovie {
  bool compressed = false;  // "CWS": everything after the first 8 bytes is zlib data
  uint8_t version = 0;
  uint32_t fileLength = 0;  // length of the whole movie once expanded, from the header
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // frame size in twips
  uint16_t frameRate = 0;                          // 8.8 fixed point
  uint16_t frameCount = 0;
  uint32_t framesLoaded = 0;                    // ShowFrame tags found
  bool complete = false;                        // the End tag was reached
  std::optional<uint32_t> backgroundColor;      // 0x00RRGGBB of the first SetBackgroundColor
  std::map<std::string, uint32_t> frameLabels;  // FrameLabel name -> frame index (0-based)
};

enum class SwfStatus {
  ok,        // header read; tags read as far as the bytes go
  tooShort,  // not enough bytes for the header yet
  notSwf,    // no "FWS"/"CWS" signature, or an unsupported one
  corrupt,   // the compressed data cannot be expanded
};

inline constexpr uint32_t kMaxExpandedLength = 64u << 20;

// Reads what the bytes hold so far. Compressed movies are expanded up to the length the header
// gives and never beyond kMaxExpandedLength.
SwfStatus parseSwf(std::span<const uint8_t> bytes, SwfMovie& movie);

// Like parseSwf, and also hands out the movie's bytes after the 8-byte signature, expanded.
SwfStatus readSwfBody(std::span<const uint8_t> bytes, SwfMovie& movie, std::vector<uint8_t>& body);

// Only the first 8 bytes: signature, version and file length.
SwfStatus parseSwfSignature(std::span<const uint8_t> bytes, SwfMovie& movie);

// The movie after its 8-byte signature, expanded when compressed: `body` views either the given
// bytes (an uncompressed movie, cut at its stated length) or `storage`. The signature fields of
// `movie` are filled in.
SwfStatus expandSwfBody(std::span<const uint8_t> bytes, SwfMovie& movie,
                        std::vector<uint8_t>& storage, std::span<const uint8_t>& body);

// The frame header at the start of the body (frame size, rate and count); `tagsAt` is where the
// first tag begins.
SwfStatus readFrameHeader(std::span<const uint8_t> body, SwfMovie& movie, size_t& tagsAt);

struct SwfTag {
  uint16_t code = 0;
  std::span<const uint8_t> data;
  size_t offset = 0;  // of the tag's header within the walked bytes
};

// Walks the tags of a movie body or of a sprite: each call gives the next tag whose bytes are all
// there. It stops after the End tag or where the bytes run out; truncated() then tells whether a
// tag was cut off (or its header incomplete) rather than the bytes ending between tags.
class SwfTagReader {
 public:
  explicit SwfTagReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool next(SwfTag& tag);
  bool truncated() const { return truncated_; }
  bool ended() const { return ended_; }  // the End tag was read

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool truncated_ = false;
  bool ended_ = false;
};

}  // namespace nxr::swf
