// A loaded movie: its header, the characters it defines (sprites with their frames, shapes and
// texts with their bounds, edit texts, buttons), exported names and the control tags of every
// frame, each pointing into the movie's expanded bytes.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "avm1/activation.h"

namespace nxr::timeline {

using avm1::String;
using avm1::StringView;

struct Rect {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // twips
  bool valid = false;
};

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // tx, ty in twips
};

// A control tag of a frame.
struct Tag {
  uint16_t code = 0;
  size_t offset = 0, length = 0;  // the tag's data in MovieDefinition::bytes
};

namespace tag {
constexpr uint16_t End = 0, ShowFrame = 1, DefineShape = 2, PlaceObject = 4, RemoveObject = 5,
                   DefineBits = 6, DefineButton = 7, DoAction = 12, DefineFont = 10,
                   DefineText = 11, DefineShape2 = 22, PlaceObject2 = 26, RemoveObject2 = 28,
                   DefineShape3 = 32, DefineText2 = 33, DefineButton2 = 34, DefineEditText = 37,
                   DefineFont2 = 48, DefineFont3 = 75, DefineFontInfo = 13, DefineFontInfo2 = 62,
                   DefineSprite = 39, FrameLabel = 43, DefineMorphShape = 46, ExportAssets = 56,
                   DoInitAction = 59, FileAttributes = 69, PlaceObject3 = 70, DefineShape4 = 83,
                   DefineMorphShape2 = 84;
}

struct SpriteDefinition {
  uint32_t frameCount = 1;
  size_t byteLength = 0;                 // a defined sprite's control tags, in bytes
  std::vector<std::vector<Tag>> frames;  // control tags of each frame
  std::vector<std::pair<String, uint32_t>> labels;
  bool findLabel(StringView label, uint32_t& frame) const;
};

struct EditTextDefinition {
  String variable;
  String initialText;
  bool html = false, multiline = false, wordWrap = false, password = false, readOnly = false,
       border = false, selectable = true;
  bool autoSize = false, hasFont = false, hasColor = false, hasLayout = false;
  bool useOutlines = false;  // drawn with the movie's embedded font
  uint16_t maxLength = 0;
  uint16_t fontId = 0;
  String fontName;          // the font's name when the movie defines it
  double fontHeight = 240;  // twips
  uint32_t color = 0;       // RGBA
  uint8_t align = 0;
  double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // twips
};

enum class CharacterKind { sprite, shape, text, editText, button, bitmap, other };

class Outline;

// One character of a button, shown in the states its flags name.
struct ButtonRecord {
  static constexpr uint8_t Up = 1, Over = 2, Down = 4, HitTest = 8;
  uint8_t states = 0;
  uint16_t characterId = 0;
  int depth = 0;  // scripts' numbering
  Matrix matrix;
};

// Button conditions: the mouse transitions that run an action list.
namespace buttonCondition {
constexpr uint16_t IdleToOverUp = 0x01, OverUpToIdle = 0x02, OverUpToOverDown = 0x04,
                   OverDownToOverUp = 0x08, OverDownToOutDown = 0x10, OutDownToOverDown = 0x20,
                   OutDownToIdle = 0x40, IdleToOverDown = 0x80, OverDownToIdle = 0x100;
}

struct ButtonAction {
  uint16_t conditions = 0;
  uint8_t keyCode = 0;            // a key press that runs the list (0: none)
  size_t offset = 0, length = 0;  // actions in the movie's bytes
};

struct ButtonDefinition {
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;
};

struct Character {
  CharacterKind kind = CharacterKind::other;
  uint16_t id = 0;
  Rect bounds;
  std::shared_ptr<SpriteDefinition> sprite;
  std::shared_ptr<EditTextDefinition> editText;
  std::shared_ptr<ButtonDefinition> button;
  Tag definition;
  // A shape's outline, read from its definition when a hit test first needs it.
  mutable std::shared_ptr<const Outline> outline;  // the defining tag (static texts are read again for their glyphs)
};

struct MovieDefinition {
  int version = 0;
  double frameRate = 12;
  Rect frameSize;
  uint32_t fileAttributes = 0;  // flags of the FileAttributes tag (1: the movie uses the network)
  String url;
  avm1::MovieBytes bytes;  // expanded, starting after the 8-byte signature
  SpriteDefinition root;
  std::map<uint16_t, Character> characters;
  std::map<String, uint16_t> exports;    // export name (case-insensitive key) -> character id
  std::map<uint16_t, String> fontNames;  // DefineFont2/3 names by font id
  std::map<uint16_t, std::vector<Tag>> fontTags;  // DefineFont*/DefineFontInfo* by font id
  const Character* character(uint16_t id) const;
  const Character* exported(StringView name) const;
};

// The length of a filter list (PlaceObject3, DefineButton2), or 0 when it cannot be read.
size_t filterListBytes(const uint8_t* p, size_t n);

// Reads the records and actions of a DefineButton or DefineButton2 tag.
ButtonDefinition readButton(const uint8_t* p, size_t n, size_t tagOffset, bool button2);

// Reads a movie; returns nothing when the bytes are not a movie.
std::shared_ptr<MovieDefinition> loadMovie(std::span<const uint8_t> bytes, String url);

// Bit-level readers for the records inside tags.
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint32_t bits(unsigned count);
  int32_t sbits(unsigned count);
  double fbits(unsigned count) { return sbits(count) / 65536.0; }
  void align() { bit_ = (bit_ + 7) & ~size_t(7); }
  size_t bytePos() const { return (bit_ + 7) / 8; }
  bool ok() const { return ok_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t bit_ = 0;
  bool ok_ = true;
};

Rect readRect(BitReader& r);
Matrix readMatrix(BitReader& r);

}  // namespace nxr::timeline
