/*
 * Turns a SWF file into a text listing. disassemble checks the signature, expands a compressed
 * body, reads the frame header and prints a one-line summary. listTags then prints one line per
 * tag, decodes a few tag bodies, hands action bodies to Disassembler and recurses into sprites.
 * Disassembler walks action records with a Reader and prints each offset, name and decoded
 * operands, tracking the constant pool and the ends of nested blocks for indentation. Every
 * out-of-bounds read throws Truncated, which disassemble alone catches and turns into its error
 * message.
 */
#include "disassembler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include "swf/codes.h"
#include "swf/swf_file.h"

namespace nxr::asc {

using namespace swf;  // the format's tag and action codes
namespace {

// Raised by Reader bounds checks and by listTags; since only disassemble catches it, any short
// read abandons the rest of the listing.
struct Truncated : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Forward-only cursor over a byte range; pos_ never passes size_, so size_ - pos_ in need cannot
// wrap.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  bool atEnd() const { return pos_ >= size_; }
  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  // Little-endian: bytes 34 12 give 0x1234.
  uint16_t u16() {
    need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  // Low half first, so bytes 78 56 34 12 give 0x12345678.
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | (static_cast<uint32_t>(u16()) << 16);
  }
  // Returns the bytes before the next NUL and consumes the NUL as well; with no NUL left it moves
  // to the end and throws.
  std::string str() {
    size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != 0) ++pos_;
    if (pos_ >= size_) throw Truncated("unterminated string");
    std::string s(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    ++pos_;
    return s;
  }
  void skip(size_t n) {
    need(n);
    pos_ += n;
  }
  const uint8_t* here() const { return data_ + pos_; }

 private:
  void need(size_t n) const {
    if (size_ - pos_ < n) throw Truncated("data ends early");
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Control bytes other than newline, carriage return and tab become \xHH (byte 1 gives \x01); bytes
// 0x80 and above pass through unchanged.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Tries 15, 16 and then 17 significant digits and keeps the first that strtod reads back as the
// same value, so 0.1 prints as 0.1; if neither shorter form matches, the 17-digit text stays in
// buf.
std::string number(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

// At least four uppercase hex digits, more for larger values: 0x1F gives 001F.
std::string hex4(size_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04zX", v);
  return buf;
}

// Appends listings to the caller's string; each DoAction or DoInitAction body gets its own
// instance and so its own empty constant pool.
class Disassembler {
 public:
  explicit Disassembler(std::string& out) : out_(out) {}

  // Printed offsets are relative to data, and the block ends kept in bodies use the same base, so
  // indentation follows reader positions directly.
  void actions(const uint8_t* data, size_t size, const std::string& indent) {
    Reader r(data, size);
    std::vector<std::string> pool;
    // End offsets of the function bodies being listed, for indentation.
    std::vector<size_t> bodies;
    while (!r.atEnd()) {
      while (!bodies.empty() && r.pos() >= bodies.back()) bodies.pop_back();
      size_t at = r.pos();
      uint8_t code = r.u8();
      std::string line = indent + hex4(at) + " " + std::string(bodies.size() * 2, ' ');
      const char* name = actionName(code);
      // Unnamed codes show their hex value: hex4(0x7F) is 007F, and substr(2) leaves Unknown0x7F.
      line += name ? name : "Unknown0x" + hex4(code).substr(2);
      // Codes below 0x80 are a single byte with no length field or operands.
      if (code < 0x80) {
        out_ += line + "\n";
        // An End inside a block, or one followed by more bytes, does not stop the listing.
        if (code == op::End && bodies.empty() && r.atEnd()) break;
        continue;
      }
      uint16_t length = r.u16();
      const uint8_t* payload = r.here();
      // A length that runs past the data throws here, before any operand is read.
      r.skip(length);  // checks that the operands are inside the data
      // p covers only this record's payload, so a short operand list throws inside that slice
      // instead of reading into the next record.
      Reader p(payload, length);
      // The offset just past this record is the base for branch targets and block starts: a record
      // at 0x10 with a 2-byte payload gives next 0x15.
      size_t next = r.pos();
      line += operands(code, p, pool, next, bodies);
      out_ += line + "\n";
    }
    while (!bodies.empty() && r.pos() >= bodies.back()) bodies.pop_back();
    // Reports any function, try or catch range that was still open when the data ended.
    if (!bodies.empty()) out_ += indent + "; a block runs past the end of the actions\n";
  }

 private:
  // Returns the operand text, each item preceded by a space; it may replace pool and may push
  // block ends onto bodies.
  std::string operands(uint8_t code, Reader& p, std::vector<std::string>& pool, size_t next,
                       std::vector<size_t>& bodies) {
    std::string s;
    switch (code) {
      case op::ConstantPool: {
        uint16_t count = p.u16();
        // A new pool replaces the previous one entirely, and later Push references index into it.
        pool.clear();
        for (uint16_t i = 0; i < count; ++i) {
          pool.push_back(p.str());
          s += " " + std::to_string(i) + ":" + quote(pool.back());
        }
        break;
      }
      case op::Push:
        // A Push holds any number of typed values back to back; each pass reads one type byte and
        // then its value.
        while (!p.atEnd()) {
          uint8_t type = p.u8();
          s += " ";
          switch (type) {
            case 0:
              s += quote(p.str());
              break;
            case 1: {
              uint32_t bits = p.u32();
              float f;
              std::memcpy(&f, &bits, sizeof f);
              s += number(f) + "f";
              break;
            }
            case 2:
              s += "null";
              break;
            case 3:
              s += "undefined";
              break;
            case 4:
              s += "r" + std::to_string(p.u8());
              break;
            case 5:
              s += p.u8() ? "true" : "false";
              break;
            case 6: {
              // The double is stored as two little-endian 32-bit words, high word first, joined
              // before the bits are reinterpreted.
              uint64_t hi = p.u32();
              uint64_t lo = p.u32();
              uint64_t bits = (hi << 32) | lo;
              double d;
              std::memcpy(&d, &bits, sizeof d);
              s += number(d);
              break;
            }
            case 7:
              s += std::to_string(static_cast<int32_t>(p.u32()));
              break;
            case 8:
            case 9: {
              // Type 8 uses a one-byte pool index and type 9 a two-byte one; an index beyond the
              // current pool prints <missing>.
              size_t idx = type == 8 ? p.u8() : p.u16();
              s += "c" + std::to_string(idx) + ":" +
                   (idx < pool.size() ? quote(pool[idx]) : std::string("<missing>"));
              break;
            }
            default:
              s += "<unknown type " + std::to_string(type) + ">";
              // An unknown type has no known width, so the rest of the payload is left undecoded.
              return s;
          }
        }
        break;
      case op::Jump:
      case op::If: {
        // A signed offset from next: next 0x15 and delta -5 give 0x0010. A target before the start
        // prints as a negative decimal.
        int16_t delta = static_cast<int16_t>(p.u16());
        long target = static_cast<long>(next) + delta;
        s += " -> " + (target < 0 ? std::to_string(target) : hex4(static_cast<size_t>(target)));
        break;
      }
      case op::StoreRegister:
        s += " r" + std::to_string(p.u8());
        break;
      case op::GotoFrame:
        s += " " + std::to_string(p.u16());
        break;
      case op::GetURL: {
        std::string url = p.str();
        s += " " + quote(url) + " " + quote(p.str());
        break;
      }
      case op::GetURL2: {
        uint8_t f = p.u8();
        // The method is the low two bits; only bits 0x40 and 0x80 are named, and any others are
        // not shown.
        s += " method=" + std::to_string(f & 3);
        if (f & 0x40) s += " target";
        if (f & 0x80) s += " variables";
        break;
      }
      case op::GotoFrame2: {
        uint8_t f = p.u8();
        s += (f & 1) ? " play" : " stop";
        // The 16-bit bias is read only when bit 1 is set.
        if (f & 2) s += " bias=" + std::to_string(p.u16());
        break;
      }
      case 0x8A:  // WaitForFrame
        s += " " + std::to_string(p.u16());
        s += " skip=" + std::to_string(p.u8());
        break;
      case 0x8D:  // WaitForFrame2
        s += " skip=" + std::to_string(p.u8());
        break;
      case 0x8B:  // SetTarget
      case op::GoToLabel:
        s += " " + quote(p.str());
        break;
      case op::DefineFunction: {
        s += " " + quote(p.str()) + " (";
        uint16_t n = p.u16();
        for (uint16_t i = 0; i < n; ++i) s += (i ? ", " : "") + p.str();
        uint16_t size = p.u16();
        s += ") size=" + std::to_string(size);
        // The body starts right after this record, so it ends at next + size; pushing that end
        // indents the body's records.
        bodies.push_back(next + size);
        break;
      }
      case op::DefineFunction2: {
        s += " " + quote(p.str());
        uint16_t n = p.u16();
        uint8_t regs = p.u8();
        uint16_t flags = p.u16();
        s += " (";
        for (uint16_t i = 0; i < n; ++i) {
          uint8_t reg = p.u8();
          std::string pname = p.str();
          // Register 0 means the parameter has no register, so only its name is shown.
          s += (i ? ", " : "") + (reg ? "r" + std::to_string(reg) + ":" : std::string()) + pname;
        }
        s += ") regs=" + std::to_string(regs) + " flags=";
        static const char* const kFlagNames[] = {
            "PreloadThis",       "SuppressThis",  "PreloadArguments",
            "SuppressArguments", "PreloadSuper",  "SuppressSuper",
            "PreloadRoot",       "PreloadParent", "PreloadGlobal"};
        std::string names;
        // Bits 0 to 8 are named in order and higher bits are ignored: flags 0x0005 give
        // PreloadThis|PreloadArguments, and no set bits give 0.
        for (int b = 0; b < 9; ++b)
          if (flags & (1 << b)) names += (names.empty() ? "" : "|") + std::string(kFlagNames[b]);
        s += names.empty() ? "0" : names;
        uint16_t size = p.u16();
        s += " size=" + std::to_string(size);
        bodies.push_back(next + size);
        break;
      }
      case op::Try: {
        uint8_t f = p.u8();
        uint16_t trySize = p.u16(), catchSize = p.u16(), finallySize = p.u16();
        std::string var =
            (f & tryflag::CatchInRegister) ? "r" + std::to_string(p.u8()) : quote(p.str());
        // The blocks follow the record back to back: next 0x20 with sizes 4, 6 and 2 gives try
        // 0020-0024, catch 0024-002A and finally 002A-002C. catchSize shifts the finally range
        // even when HasCatch is clear.
        size_t tryEnd = next + trySize, catchEnd = tryEnd + catchSize;
        s += " try " + hex4(next) + "-" + hex4(tryEnd);
        if (f & tryflag::HasCatch)
          s += " catch(" + var + ") " + hex4(tryEnd) + "-" + hex4(catchEnd);
        if (f & tryflag::HasFinally)
          s += " finally " + hex4(catchEnd) + "-" + hex4(catchEnd + finallySize);
        // One entry covers all three blocks, so they are indented as a single range.
        bodies.push_back(catchEnd + finallySize);  // the blocks are listed indented
        break;
      }
      case 0x94:  // With
        s += " size=" + std::to_string(p.u16());
        break;
      default:
        // Codes without a case show only their payload size.
        if (p.size() > 0) s += " <" + std::to_string(p.size()) + " bytes>";
        break;
    }
    return s;
  }

  std::string& out_;
};

// depth counts sprite nesting; t.data bounds each tag, so reads past a tag's body throw Truncated.
void listTags(std::span<const uint8_t> bytes, std::string& out, const std::string& indent,
              int depth) {
  SwfTagReader tags(bytes);
  SwfTag t;
  while (tags.next(t)) {
    const size_t length = t.data.size();
    Reader body(t.data.data(), length);
    const char* name = tagName(t.code);
    std::string line = indent + (name ? name : "Tag" + std::to_string(t.code)) + " (" +
                       std::to_string(t.code) + ") length " + std::to_string(length);
    switch (t.code) {
      case tag::FileAttributes: {
        char buf[24];
        std::snprintf(buf, sizeof buf, " flags=0x%08X", body.u32());
        out += line + buf + "\n";
        break;
      }
      case tag::SetBackgroundColor: {
        char buf[16];
        uint8_t red = body.u8(), green = body.u8(), blue = body.u8();
        std::snprintf(buf, sizeof buf, " #%02X%02X%02X", red, green, blue);
        out += line + buf + "\n";
        break;
      }
      case tag::FrameLabel:
        out += line + " " + quote(body.str()) + "\n";
        break;
      case tag::DoAction:
        out += line + "\n";
        // The whole tag body is action data.
        Disassembler(out).actions(body.here(), length, indent + "  ");
        break;
      case tag::DoInitAction: {
        uint16_t sprite = body.u16();
        out += line + " sprite=" + std::to_string(sprite) + "\n";
        // The first two bytes are the sprite id; a body under 2 bytes has already thrown in u16,
        // so length - 2 cannot wrap.
        Disassembler(out).actions(body.here(), length - 2, indent + "  ");
        break;
      }
      case tag::DefineSprite: {
        uint16_t id = body.u16();
        uint16_t frames = body.u16();
        out += line + " id=" + std::to_string(id) + " frames=" + std::to_string(frames) + "\n";
        // The first four bytes are the id and frame count, and nested tags follow. Below 8 levels
        // the sprite is listed recursively; deeper ones show only this line. A body under 4 bytes
        // throws in u16 before subspan is reached.
        if (depth < 8) listTags(t.data.subspan(4), out, indent + "  ", depth + 1);
        break;
      }
      default:
        out += line + "\n";
    }
  }
  // Thrown after the tags read so far have been listed.
  if (tags.truncated()) throw Truncated("tag runs past the end of the file");
}

}  // namespace

// Clears out first; on a Truncated failure out keeps the partial listing and error explains where
// reading stopped.
bool disassemble(const std::vector<uint8_t>& file, std::string& out, std::string& error) {
  out.clear();
  SwfMovie movie;
  std::vector<uint8_t> expanded;
  std::span<const uint8_t> body;
  if (parseSwfSignature(file, movie) != SwfStatus::ok) {
    error = "not a SWF file (FWS or CWS)";
    return false;
  }
  // The claimed length is checked before expanding; it must at least cover the 8-byte header.
  if (movie.compressed && (movie.fileLength < 8 || movie.fileLength > kMaxExpandedLength)) {
    error = "implausible uncompressed length " + std::to_string(movie.fileLength);
    return false;
  }
  if (movie.compressed) {
    if (expandSwfBody(file, movie, expanded, body) != SwfStatus::ok) {
      error = "compressed data is damaged";
      return false;
    }
  } else {
    body = std::span(file).subspan(8);  // every byte after the header, to show what follows
  }
  size_t tagsAt = 0;
  if (readFrameHeader(body, movie, tagsAt) != SwfStatus::ok) {
    error = "malformed SWF: data ends early";
    return false;
  }
  char buf[160];
  // Stage bounds are in twips, so xMin 0 and xMax 11000 print as 550; the rate is 8.8 fixed point,
  // so 6144 prints as 24. The int64_t difference cannot overflow.
  std::snprintf(buf, sizeof buf, "%s version %d, %u bytes, stage %gx%g px, %g fps, %u frames\n",
                movie.compressed ? "CWS" : "FWS", movie.version, movie.fileLength,
                static_cast<double>(int64_t(movie.xMax) - movie.xMin) / 20,
                static_cast<double>(int64_t(movie.yMax) - movie.yMin) / 20, movie.frameRate / 256.0,
                movie.frameCount);
  out += buf;
  try {
    listTags(body.subspan(tagsAt), out, "", 0);
  } catch (const Truncated& e) {
    error = std::string("malformed SWF: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace nxr::asc
