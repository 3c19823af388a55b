// TextField and TextFormat as scripts see them: the field's properties as getter/setter pairs
// on TextField.prototype, its methods, the TextFormat class, and variable binding.
#include "text_field.h"

#include <cmath>

#include "avm1/globals/builtins.h"
#include "player.h"
#include "text_layout.h"

namespace nxr::timeline {

using avm1::Activation;
using avm1::arg;
using avm1::Object;
using avm1::Value;

namespace {

// Only clips that carry edit state count as text fields. For any other object every accessor and
// method below returns undefined and does nothing.
Clip* fieldOf(Object* o) {
  auto* c = dynamic_cast<Clip*>(o);
  return c && c->edit ? c : nullptr;
}

// ---- TextFormat objects ----

TextFormatData* formatData(Object* o) {
  // A TextFormat is recognised by the nativeKind tag that textFormatCtor and makeTextFormat set.
  // Other objects give null, so TextFormat accessors called on them have no effect.
  if (!o || !o->nativeKind || StringView(o->nativeKind) != u"TextFormat") return nullptr;
  return static_cast<TextFormatData*>(o->nativeData.get());
}

// Null or undefined make the attribute absent, which reads back as null. Anything else goes
// through ToInt32, so 12.9 gives 12.
std::optional<double> intOrNull(Activation& act, const Value& v) {
  if (v.isNullish()) return std::nullopt;
  return double(act.engine.toInt32(act, v));
}

// The same conversion as intOrNull; with clampToZero a negative value such as -5 is stored as 0.
std::optional<double> pixelsOrNull(Activation& act, const Value& v, bool clampToZero) {
  if (v.isNullish()) return std::nullopt;
  double n = double(act.engine.toInt32(act, v));
  if (clampToZero) n = std::max(n, 0.0);
  return n;
}

std::optional<String> stringOrNull(Activation& act, const Value& v) {
  if (v.isNullish()) return std::nullopt;
  return act.engine.toString(act, v);
}

std::optional<bool> boolOrNull(Activation& act, const Value& v) {
  if (v.isNullish()) return std::nullopt;
  return act.engine.toBool(act, v);
}

// Matching ignores case. An unrecognised string returns `old`: the setter passes the current
// alignment and so keeps it, while the constructor passes nothing, so the alignment stays absent.
std::optional<TextAlign> alignOrNull(Activation& act, const Value& v,
                                     std::optional<TextAlign> old) {
  if (v.isNullish()) return std::nullopt;
  const String s = avm1::foldCase(act.engine.toString(act, v));
  if (s == u"left") return TextAlign::left;
  if (s == u"right") return TextAlign::right;
  if (s == u"center") return TextAlign::center;
  if (s == u"justify") return TextAlign::justify;
  return old;
}

const char16_t* alignText(TextAlign a) {
  switch (a) {
    case TextAlign::right:
      return u"right";
    case TextAlign::center:
      return u"center";
    case TextAlign::justify:
      return u"justify";
    default:
      return u"left";
  }
}

// An absent attribute reads as null and a present one as its value.
template <typename T>
Value optValue(const std::optional<T>& v) {
  if (!v) return Value::null();
  if constexpr (std::is_same_v<T, String>) {
    return Value(*v);
  } else {
    return Value(*v);
  }
}

// One entry per TextFormat property. formatGetter and formatSetter are instantiated once per
// value, which gives every property its own native accessor.
enum class FormatField {
  font,
  size,
  color,
  url,
  target,
  bold,
  italic,
  underline,
  align,
  leftMargin,
  rightMargin,
  indent,
  leading,
  blockIndent,
  tabStops,
  bullet,
  kerning,
  letterSpacing,
  display,
};

// display always reads "block". tabStops builds a new array on each read, so changing the returned
// array leaves the format untouched.
Value getFormatField(Activation& act, TextFormatData& f, FormatField which, Object* holder) {
  switch (which) {
    case FormatField::font:
      return optValue(f.font);
    case FormatField::size:
      return optValue(f.size);
    case FormatField::color:
      return optValue(f.color);
    case FormatField::url:
      return optValue(f.url);
    case FormatField::target:
      return optValue(f.target);
    case FormatField::bold:
      return optValue(f.bold);
    case FormatField::italic:
      return optValue(f.italic);
    case FormatField::underline:
      return optValue(f.underline);
    case FormatField::align:
      return f.align ? Value(alignText(*f.align)) : Value::null();
    case FormatField::leftMargin:
      return optValue(f.leftMargin);
    case FormatField::rightMargin:
      return optValue(f.rightMargin);
    case FormatField::indent:
      return optValue(f.indent);
    case FormatField::leading:
      return optValue(f.leading);
    case FormatField::blockIndent:
      return optValue(f.blockIndent);
    case FormatField::bullet:
      return optValue(f.bullet);
    case FormatField::kerning:
      return optValue(f.kerning);
    case FormatField::letterSpacing:
      return optValue(f.letterSpacing);
    case FormatField::display:
      return Value(u"block");
    case FormatField::tabStops: {
      if (!f.tabStops) return Value::null();
      std::vector<Value> items;
      for (double d : *f.tabStops) items.emplace_back(d);
      (void)holder;
      return Value(static_cast<Object*>(act.engine.makeArray(std::move(items))));
    }
  }
  return Value();
}

// Each attribute is converted separately: colour keeps the full ToUint32 result rather than
// masking to 24 bits, pixel attributes are truncated and clamped at zero, and letterSpacing keeps
// fractions.
void setFormatField(Activation& act, TextFormatData& f, FormatField which, const Value& v) {
  switch (which) {
    case FormatField::font:
      f.font = stringOrNull(act, v);
      break;
    case FormatField::size:
      f.size = intOrNull(act, v);
      break;
    case FormatField::color:
      f.color = v.isNullish()
                    ? std::nullopt
                    : std::optional<double>(double(avm1::toUint32(act.engine.toNumber(act, v))));
      break;
    case FormatField::url:
      f.url = stringOrNull(act, v);
      break;
    case FormatField::target:
      f.target = stringOrNull(act, v);
      break;
    case FormatField::bold:
      f.bold = boolOrNull(act, v);
      break;
    case FormatField::italic:
      f.italic = boolOrNull(act, v);
      break;
    case FormatField::underline:
      f.underline = boolOrNull(act, v);
      break;
    case FormatField::align:
      // Values that name no alignment, null included, leave it as it was.
      if (!v.isNullish()) f.align = alignOrNull(act, v, f.align);
      break;
    case FormatField::leftMargin:
      f.leftMargin = pixelsOrNull(act, v, true);
      break;
    case FormatField::rightMargin:
      f.rightMargin = pixelsOrNull(act, v, true);
      break;
    case FormatField::indent:
      f.indent = pixelsOrNull(act, v, true);
      break;
    case FormatField::leading:
      f.leading = pixelsOrNull(act, v, true);
      break;
    case FormatField::blockIndent:
      f.blockIndent = pixelsOrNull(act, v, true);
      break;
    case FormatField::bullet:
      f.bullet = boolOrNull(act, v);
      break;
    case FormatField::kerning:
      f.kerning = boolOrNull(act, v);
      break;
    case FormatField::letterSpacing:
      f.letterSpacing =
          v.isNullish() ? std::nullopt : std::optional<double>(act.engine.toNumber(act, v));
      break;
    // A non-object clears the tab stops. At most the first 1024 elements are read, and each one is
    // converted with ToInt32.
    case FormatField::tabStops: {
      Object* o = v.asObject();
      if (!o) {
        f.tabStops = std::nullopt;
        break;
      }
      std::vector<double> stops;
      const double n = std::min(avm1::lengthOf(act, o), 1024.0);
      for (size_t i = 0; i < size_t(n); ++i) {
        stops.push_back(double(act.engine.toInt32(act, avm1::elementOf(act, o, i))));
      }
      f.tabStops = std::move(stops);
      break;
    }
    // display is read-only in effect: writes are accepted and ignored.
    case FormatField::display:
      break;
  }
}

// On an object that is not a TextFormat the getter gives undefined and the setter does nothing.
template <FormatField F>
Value formatGetter(Activation& act, Object* o, std::span<const Value>) {
  TextFormatData* f = formatData(o);
  return f ? getFormatField(act, *f, F, o) : Value();
}

template <FormatField F>
Value formatSetter(Activation& act, Object* o, std::span<const Value> args) {
  if (TextFormatData* f = formatData(o)) setFormatField(act, *f, F, arg(args, 0));
  return Value();
}

// Without a receiver object it does nothing. Colour reuses setFormatField so the constructor and
// the setter convert it the same way. An unknown alignment string leaves the alignment absent.
Value textFormatCtor(Activation& act, Object* o, std::span<const Value> args) {
  if (!o) return Value();
  auto data = std::make_shared<TextFormatData>();
  // new TextFormat(font, size, color, bold, italic, underline, url, target, align, leftMargin,
  // rightMargin, indent, leading): the constructor does not clamp the pixel values.
  data->font = stringOrNull(act, arg(args, 0));
  data->size = intOrNull(act, arg(args, 1));
  setFormatField(act, *data, FormatField::color, arg(args, 2));
  data->bold = boolOrNull(act, arg(args, 3));
  data->italic = boolOrNull(act, arg(args, 4));
  data->underline = boolOrNull(act, arg(args, 5));
  data->url = stringOrNull(act, arg(args, 6));
  data->target = stringOrNull(act, arg(args, 7));
  data->align = alignOrNull(act, arg(args, 8), std::nullopt);
  data->leftMargin = pixelsOrNull(act, arg(args, 9), false);
  data->rightMargin = pixelsOrNull(act, arg(args, 10), false);
  data->indent = pixelsOrNull(act, arg(args, 11), false);
  data->leading = pixelsOrNull(act, arg(args, 12), false);
  // This tag is what makes formatData accept the object afterwards.
  o->nativeKind = u"TextFormat";
  o->nativeData = std::move(data);
  return Value();
}

// TextFormat.getTextExtent(text, width): the size of the text in this format, wrapped at the
// width when there is one.
Value getTextExtent(Activation& act, Object* o, std::span<const Value> args) {
  // Measures a scratch field that uses this format for new text, against level 0's movie; without
  // a root clip on level 0 it gives undefined. Only a positive finite width turns on wrapping.
  // That width, capped at 1e7 pixels, becomes a box in twips (times 20).
  TextFormatData* f = formatData(o);
  if (!f || args.empty()) return Value();
  auto* root = dynamic_cast<Clip*>(act.engine.stage()->level(0));
  if (!root) return Value();
  EditText t;
  t.newFormat.apply(*f);
  t.multiline = true;
  const Value& widthArg = arg(args, 1);
  if (!widthArg.isUndefined()) {
    const double w = act.engine.toNumber(act, widthArg);
    if (std::isfinite(w) && w > 0) {
      t.wordWrap = true;
      t.box = Rect{0, 0, std::min(w, 1e7) * 20, 0, true};
    }
  }
  t.setText(normalizeNewlines(act.engine.toString(act, args[0])));
  const TextMetrics m = measureText(t, *root->movie, t.box.xMax - t.box.xMin);
  const double ascent = m.ascent;
  Object* out = act.engine.makeObject();
  // Twips are truncated before dividing by 20: 1013 twips give 50.65 pixels.
  auto px = [](double twips) { return Value(std::trunc(twips) / 20); };
  out->defineOwn(u"ascent", px(ascent));
  // Descent is the first line's height less the ascent, or 0 when there are no lines.
  out->defineOwn(u"descent", px(m.lineHeights.empty() ? 0 : m.lineHeights[0] - ascent));
  out->defineOwn(u"width", px(m.width));
  out->defineOwn(u"height", px(m.height));
  // The text field sizes add 80 twips, 4 pixels, of gutters. Example: a width of 1000 twips
  // reports width 50 and textFieldWidth 54.
  out->defineOwn(u"textFieldHeight", px(m.height + 80));
  out->defineOwn(u"textFieldWidth", px(m.width + 80));
  return Value(out);
}

// ---- text fields ----

EditText& edit(Clip* c) { return *c->edit; }

// Splits "path:name", "path.name" or "name" into the clip path and the variable.
void splitVariable(StringView var, StringView& path, StringView& name) {
  // The last colon wins over any dot, and the last dot is used only when there is no colon.
  // Example: "_root.a:b.c" splits into path "_root.a" and name "b.c"; "a.b.c" splits into "a.b"
  // and "c".
  size_t cut = var.rfind(':');
  if (cut == StringView::npos) cut = var.rfind('.');
  if (cut == StringView::npos) {
    path = {};
    name = var;
  } else {
    path = var.substr(0, cut);
    name = var.substr(cut + 1);
  }
}

// Paths are resolved from the field's parent, and an empty path means the parent itself. A field
// without a parent has no holder.
Object* variableHolder(Activation& act, Clip* field, StringView path) {
  Clip* parent = field->parent;
  if (!parent) return nullptr;
  if (path.empty()) return parent;
  return act.engine.resolveTarget(act, parent, path);
}

}  // namespace

// Writes the plain text, even for HTML fields, and records it as the last bound value. That way
// syncFromVariable does not read the same text back into the field.
void writeBoundVariable(Activation& act, Clip* field) {
  EditText& t = edit(field);
  if (t.variable.empty()) return;
  StringView path, name;
  splitVariable(t.variable, path, name);
  Object* holder = variableHolder(act, field, path);
  if (!holder || name.empty()) return;
  act.engine.setMember(act, holder, name, Value(t.text));
  t.lastBoundValue = t.text;
  t.boundSeen = true;
}

namespace {

void writeVariable(Activation& act, Clip* field) { writeBoundVariable(act, field); }

// Newlines are normalised before the text is stored; the variable is written only when asked.
void setFieldText(Activation& act, Clip* field, StringView s, bool updateVariable) {
  EditText& t = edit(field);
  t.setText(normalizeNewlines(s));
  if (updateVariable) writeVariable(act, field);
}

// The HTML is parsed under the calling activation's version, and the bound variable then receives
// the resulting plain text.
void setFieldHtml(Activation& act, Clip* field, StringView s) {
  EditText& t = edit(field);
  t.setHtml(s, act.version);
  writeVariable(act, field);
}

// The text shown from the variable when it exists; the variable is made from the text when
// it does not.
void syncFromVariable(Activation& act, Clip* field) {
  EditText& t = edit(field);
  if (t.variable.empty() || field->removed) return;
  StringView path, name;
  splitVariable(t.variable, path, name);
  Object* holder = variableHolder(act, field, path);
  if (!holder || name.empty()) return;
  // A missing variable is created from the text only the first time. Once bound, a variable that
  // disappears is not recreated here.
  if (!act.engine.hasProperty(act, holder, name)) {
    if (!t.boundSeen) writeVariable(act, field);
    return;
  }
  const Value v = act.engine.getMember(act, holder, name);
  // The value goes through ToString, so a number 5 shows as "5".
  const String s = act.engine.toString(act, v);
  // An unchanged value is not applied again. Text changed in the field after the last sync
  // therefore stays until the variable itself changes.
  if (t.boundSeen && s == t.lastBoundValue) return;
  t.lastBoundValue = s;
  t.boundSeen = true;
  if (t.html) {
    t.setHtml(s, act.version);
  } else {
    t.setText(normalizeNewlines(s));
  }
}

using FieldGetter = Value (*)(Activation&, Clip*, EditText&);
using FieldSetter = void (*)(Activation&, Clip*, EditText&, const Value&);

// These adapters turn the per-field functions into native methods, with the field test done once
// here.
template <FieldGetter G>
Value fieldGetter(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = fieldOf(o);
  return c ? G(act, c, *c->edit) : Value();
}

template <FieldSetter S>
Value fieldSetter(Activation& act, Object* o, std::span<const Value> args) {
  if (Clip* c = fieldOf(o)) S(act, c, *c->edit, arg(args, 0));
  return Value();
}

// ToInt32, then the low 24 bits. Example: -1 gives 0xFFFFFF, and 0x1FF0000 gives 0xFF0000.
uint32_t colorArg(Activation& act, const Value& v) {
  return uint32_t(act.engine.toInt32(act, v)) & 0xFFFFFF;
}

// Syncing first makes a read reflect variable changes made since the last frame.
Value getText(Activation& act, Clip* c, EditText& t) {
  syncFromVariable(act, c);
  return Value(t.text);
}
void setText(Activation& act, Clip* c, EditText&, const Value& v) {
  setFieldText(act, c, act.engine.toString(act, v), true);
}
Value getHtmlText(Activation& act, Clip* c, EditText& t) {
  syncFromVariable(act, c);
  return Value(t.html ? t.toHtml() : t.text);
}
// A field that is not in HTML mode takes the string literally, tags included.
void setHtmlText(Activation& act, Clip* c, EditText& t, const Value& v) {
  const String s = act.engine.toString(act, v);
  if (t.html) {
    setFieldHtml(act, c, s);
  } else {
    setFieldText(act, c, s, true);
  }
}
Value getHtml(Activation&, Clip*, EditText& t) { return Value(t.html); }
void setHtml(Activation& act, Clip*, EditText& t, const Value& v) {
  t.html = act.engine.toBool(act, v);
}
Value getLength(Activation&, Clip*, EditText& t) { return Value(double(t.text.size())); }

// Defines a getter and a setter for a boolean EditText member. The setter converts with toBool.
#define NXR_BOOL_PROPERTY(field)                                                \
  Value get_##field(Activation&, Clip*, EditText& t) { return Value(t.field); } \
  void set_##field(Activation& act, Clip*, EditText& t, const Value& v) {       \
    t.field = act.engine.toBool(act, v);                                        \
  }
NXR_BOOL_PROPERTY(multiline)
NXR_BOOL_PROPERTY(wordWrap)
NXR_BOOL_PROPERTY(password)
NXR_BOOL_PROPERTY(selectable)
NXR_BOOL_PROPERTY(border)
NXR_BOOL_PROPERTY(background)
NXR_BOOL_PROPERTY(embedFonts)
NXR_BOOL_PROPERTY(condenseWhite)
NXR_BOOL_PROPERTY(mouseWheelEnabled)
#undef NXR_BOOL_PROPERTY

Value getBackgroundColor(Activation&, Clip*, EditText& t) {
  return Value(double(t.backgroundColor));
}
void setBackgroundColor(Activation& act, Clip*, EditText& t, const Value& v) {
  t.backgroundColor = colorArg(act, v);
}
Value getBorderColor(Activation&, Clip*, EditText& t) { return Value(double(t.borderColor)); }
void setBorderColor(Activation& act, Clip*, EditText& t, const Value& v) {
  t.borderColor = colorArg(act, v);
}
// Reads the colour of the format for new text, or 0 when it has none.
Value getTextColor(Activation&, Clip*, EditText& t) { return Value(t.newFormat.color.value_or(0)); }
// Sets the colour both for text typed later and across the whole current text.
void setTextColor(Activation& act, Clip*, EditText& t, const Value& v) {
  TextFormatData f;
  f.color = double(colorArg(act, v));
  t.newFormat.apply(f);
  t.applyFormat(0, t.text.size(), f);
}

Value getType(Activation&, Clip*, EditText& t) { return Value(t.input ? u"input" : u"dynamic"); }
// Matching ignores case; any other string leaves the type unchanged.
void setType(Activation& act, Clip*, EditText& t, const Value& v) {
  const String s = avm1::foldCase(act.engine.toString(act, v));
  if (s == u"input") t.input = true;
  if (s == u"dynamic") t.input = false;
}

Value getAutoSize(Activation&, Clip*, EditText& t) {
  switch (t.autoSize) {
    case AutoSize::left:
      return Value(u"left");
    case AutoSize::right:
      return Value(u"right");
    case AutoSize::center:
      return Value(u"center");
    default:
      return Value(u"none");
  }
}
// true gives left and false gives none. A string is matched without regard to case, and any other
// string, "none" included, gives none.
void setAutoSize(Activation& act, Clip*, EditText& t, const Value& v) {
  if (v.isBool()) {
    t.autoSize = v.asBool() ? AutoSize::left : AutoSize::none;
    return;
  }
  const String s = avm1::foldCase(act.engine.toString(act, v));
  t.autoSize = s == u"left"     ? AutoSize::left
               : s == u"right"  ? AutoSize::right
               : s == u"center" ? AutoSize::center
                                : AutoSize::none;
}

// A limit of 0 reads back as null.
Value getMaxChars(Activation&, Clip*, EditText& t) {
  return t.maxChars > 0 ? Value(double(t.maxChars)) : Value::null();
}
// Negative limits are stored as 0.
void setMaxChars(Activation& act, Clip*, EditText& t, const Value& v) {
  t.maxChars = std::max(0, act.engine.toInt32(act, v));
}

Value getRestrict(Activation&, Clip*, EditText& t) {
  return t.restrict ? Value(*t.restrict) : Value::null();
}
void setRestrict(Activation& act, Clip*, EditText& t, const Value& v) {
  // An empty restriction is none.
  if (v.isNullish() || (v.isString() && v.asString().empty())) {
    t.restrict.reset();
  } else {
    t.restrict = act.engine.toString(act, v);
  }
}

Value getVariable(Activation&, Clip*, EditText& t) {
  return t.variable.empty() ? Value::null() : Value(t.variable);
}
// Resetting boundSeen lets the sync that follows either adopt an existing variable's value or
// create the variable from the current text.
void setVariable(Activation& act, Clip* c, EditText& t, const Value& v) {
  t.variable = v.isNullish() ? String() : act.engine.toString(act, v);
  t.boundSeen = false;
  syncFromVariable(act, c);
}

TextMetrics metricsOf(Clip* c, EditText& t);

// The height of the possibly auto-sized box less 80 twips of gutters.
double viewHeight(Clip* c) {
  const Rect box = textFieldBox(c);
  return box.yMax - box.yMin - 80;
}
int currentMaxScroll(Clip* c, EditText& t) { return maxScroll(metricsOf(c, t), viewHeight(c)); }
// The stored value is clamped on read, so a scroll set before the text shrank reads within 1 to
// maxscroll.
Value getScroll(Activation&, Clip* c, EditText& t) {
  return Value(std::clamp(t.scroll, 1.0, double(currentMaxScroll(c, t))));
}
void setScroll(Activation& act, Clip* c, EditText& t, const Value& v) {
  // The line index is taken as a 32-bit integer, less one, with its wrap-around.
  const int32_t line = int32_t(uint32_t(act.engine.toInt32(act, v)) - 1u);
  const int max = currentMaxScroll(c, t);
  t.scroll = double(std::clamp(line, 0, max - 1) + 1);
}
Value getMaxScroll(Activation&, Clip* c, EditText& t) {
  return Value(double(currentMaxScroll(c, t)));
}
double maxHscroll(Clip* c, EditText& t);
// The stored value is capped on read, so narrower content lowers the reported hscroll without
// rewriting it.
Value getHscroll(Activation&, Clip* c, EditText& t) {
  return Value(std::min(t.hscroll, maxHscroll(c, t)));
}
Value getMaxHscroll(Activation&, Clip* c, EditText& t) { return Value(maxHscroll(c, t)); }
// Non-finite values are ignored. Others are truncated and clamped to 0 through maxhscroll.
void setHscroll(Activation& act, Clip* c, EditText& t, const Value& v) {
  const double n = act.engine.toNumber(act, v);
  if (std::isfinite(n)) t.hscroll = std::clamp(std::trunc(n), 0.0, maxHscroll(c, t));
}
// The scroll is clamped the same way getScroll clamps it before the last visible line is worked
// out.
Value getBottomScroll(Activation&, Clip* c, EditText& t) {
  const TextMetrics m = metricsOf(c, t);
  const int scroll = int(std::clamp(t.scroll, 1.0, double(maxScroll(m, viewHeight(c)))));
  return Value(double(bottomScroll(m, viewHeight(c), scroll)));
}

// Text metrics come from the field's embedded fonts; device fonts are estimated.
TextMetrics metricsOf(Clip* c, EditText& t) {
  // The width used is the box from textFieldBox, which auto-sizing may first change.
  const Rect& box = textFieldBox(c);
  return measureText(t, *c->movie, box.xMax - box.xMin);
}
// How far (pixels) the widest line reaches past the visible width.
double maxHscroll(Clip* c, EditText& t) {
  const Rect box = textFieldBox(c);
  // Example: text 2400 twips wide in a box 2000 twips wide gives 2400 - 1920 = 480 twips, so 24
  // pixels.
  const double over = metricsOf(c, t).width - (box.xMax - box.xMin - 80);
  return over > 0 ? std::trunc(over / 20) : 0;
}
Value getTextWidth(Activation&, Clip* c, EditText& t) {
  return Value(std::trunc(metricsOf(c, t).width / 20));
}
Value getTextHeight(Activation&, Clip* c, EditText& t) {
  return Value(std::trunc(metricsOf(c, t).height / 20));
}

// The tab index is kept on the clip and reads undefined when unset. The setter stores undefined
// for null or undefined, and a ToInt32 number otherwise.
Value getTabIndex(Activation&, Clip* c, EditText&) { return c->tabIndex; }
void setTabIndex(Activation& act, Clip* c, EditText&, const Value& v) {
  if (v.isNullish()) {
    c->tabIndex = Value();
  } else {
    c->tabIndex = Value(double(act.engine.toInt32(act, v)));
  }
}

// Filters are kept as a list of their own; reading gives a new array of them.
Value getFilters(Activation& act, Clip*, EditText& t) {
  std::vector<Value> items;
  // Anything that is not an array reads as an empty list.
  if (auto* a = dynamic_cast<avm1::ArrayObject*>(t.filters.asObject())) items = a->elements;
  return Value(static_cast<Object*>(act.engine.makeArray(std::move(items))));
}
// The setter copies at most 1024 elements into a new array; a non-object stores an empty list.
// Later changes to the array passed in do not reach the field.
void setFilters(Activation& act, Clip*, EditText& t, const Value& v) {
  std::vector<Value> items;
  if (Object* o = v.asObject()) {
    const double n = std::min(avm1::lengthOf(act, o), 1024.0);
    for (size_t i = 0; i < size_t(n); ++i) items.push_back(avm1::elementOf(act, o, i));
  }
  t.filters = Value(static_cast<Object*>(act.engine.makeArray(std::move(items))));
}
Value getStyleSheet(Activation&, Clip*, EditText& t) { return t.styleSheet; }
void setStyleSheet(Activation&, Clip*, EditText& t, const Value& v) {
  // Any non-object value clears the style sheet to undefined.
  t.styleSheet = v.asObject() ? v : Value();
}

Value getSharpness(Activation&, Clip*, EditText& t) { return Value(t.sharpness); }
// Non-finite values are ignored, and the previous sharpness stays.
void setSharpness(Activation& act, Clip*, EditText& t, const Value& v) {
  const double n = act.engine.toNumber(act, v);
  if (std::isfinite(n)) t.sharpness = n;
}
Value getThickness(Activation&, Clip*, EditText& t) { return Value(t.thickness); }
void setThickness(Activation& act, Clip*, EditText& t, const Value& v) {
  const double n = act.engine.toNumber(act, v);
  if (std::isfinite(n)) t.thickness = n;
}
Value getAntiAlias(Activation&, Clip*, EditText& t) { return Value(t.antiAliasType); }
// Only the exact, case-sensitive names are stored; any other string is ignored.
void setAntiAlias(Activation& act, Clip*, EditText& t, const Value& v) {
  const String s = act.engine.toString(act, v);
  if (s == u"normal" || s == u"advanced") t.antiAliasType = s;
}
Value getGridFit(Activation&, Clip*, EditText& t) { return Value(t.gridFitType); }
// As with antiAliasType, only the exact names listed are accepted.
void setGridFit(Activation& act, Clip*, EditText& t, const Value& v) {
  const String s = act.engine.toString(act, v);
  if (s == u"none" || s == u"pixel" || s == u"subpixel") t.gridFitType = s;
}

// ---- methods ----

Object* makeTextFormat(Activation& act, const TextFormatData& f) {
  // The object is built on TextFormat.prototype as found at call time, without running the
  // constructor. It holds a copy of the data, so later changes to the field do not show in it.
  avm1::Engine& e = act.engine;
  Value ctor = e.getMember(act, e.global, u"TextFormat");
  Value proto = ctor.asObject() ? e.getMember(act, ctor.asObject(), u"prototype") : Value();
  Object* o = e.heap().make<Object>(proto.asObject());
  o->nativeKind = u"TextFormat";
  o->nativeData = std::make_shared<TextFormatData>(f);
  return o;
}

// (begin, end) arguments of getTextFormat/setTextFormat, clamped to the text.
void rangeArgs(Activation& act, EditText& t, std::span<const Value> args, size_t& b, size_t& e) {
  // Example with 10 characters: (3) gives 3 to 4, (8, 2) gives the empty range 8 to 8, (-5, 20)
  // gives 0 to 10, and no arguments give 0 to 10. A non-finite number counts as -1 and is clamped
  // to 0.
  const double len = double(t.text.size());
  auto num = [&](size_t i, double fallback) {
    if (i >= args.size() || args[i].isUndefined()) return fallback;
    const double n = act.engine.toNumber(act, args[i]);
    return std::isfinite(n) ? std::trunc(n) : fallback;
  };
  double begin = num(0, -1), end = num(1, -1);
  if (args.empty() || args[0].isUndefined()) {
    begin = 0, end = len;
  } else if (args.size() < 2 || args[1].isUndefined()) {
    end = begin + 1;
  }
  begin = std::clamp(begin, 0.0, len);
  end = std::clamp(end, begin, len);
  b = size_t(begin), e = size_t(end);
}

Value getTextFormat(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = fieldOf(o);
  if (!c) return Value();
  EditText& t = edit(c);
  size_t b, e;
  rangeArgs(act, t, args, b, e);
  // An empty range gives a format with every attribute null.
  TextFormatData f = b < e ? t.formatOf(b, e) : TextFormatData{};
  // The single exception is one index at the very end of the text, which reads the last character.
  // Example: getTextFormat(10) on 10 characters gives the format of 9 to 10.
  if (b >= e && b > 0 && b == t.text.size() && !args.empty() && args.size() < 2) {
    f = t.formatOf(b - 1, b);
  }
  return Value(makeTextFormat(act, f));
}

Value setTextFormat(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = fieldOf(o);
  if (!c || args.empty()) return Value();
  EditText& t = edit(c);
  // setTextFormat(format), (index, format) or (begin, end, format).
  const size_t fi = args.size() >= 3 ? 2 : args.size() - 1;
  TextFormatData* f = formatData(args[fi].asObject());
  if (!f) return Value();
  size_t b, e;
  rangeArgs(act, t, args.first(fi), b, e);
  t.applyFormat(b, e, *f);
  return Value();
}

Value getNewTextFormat(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = fieldOf(o);
  return c ? Value(makeTextFormat(act, edit(c).newFormat)) : Value();
}

// Affects only text inserted later. Without both a field and a TextFormat it does nothing.
Value setNewTextFormat(Activation&, Object* o, std::span<const Value> args) {
  Clip* c = fieldOf(o);
  TextFormatData* f = formatData(arg(args, 0).asObject());
  if (c && f) edit(c).newFormat.apply(*f);
  return Value();
}

// Replaces the ordered selection. The inserted text takes the new-text format overlaid with the
// format of the first selected character, or the new-text format alone at the end of the text. The
// caret then goes after the inserted text, clamped to the resulting length.
Value replaceSel(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = fieldOf(o);
  if (!c || args.empty()) return Value();
  EditText& t = edit(c);
  const String s = normalizeNewlines(act.engine.toString(act, args[0]));
  const size_t b = std::min(t.selBegin, t.selEnd), e = std::max(t.selBegin, t.selEnd);
  const TextFormatData f = b < t.text.size() ? t.formatOf(b, b + 1) : t.newFormat;
  TextFormatData full = t.newFormat;
  full.apply(f);
  t.replace(b, e, s, full);
  t.selBegin = t.selEnd = std::min(b + s.size(), t.text.size());
  writeVariable(act, c);
  return Value();
}

// Needs all three arguments. It does nothing when begin is NaN or negative, when end is below
// begin, or when begin lies past the text. An end past the text is clamped and fractions are
// truncated. The selection is not moved.
Value replaceText(Activation& act, Object* o, std::span<const Value> args) {
  Clip* c = fieldOf(o);
  if (!c || args.size() < 3) return Value();
  EditText& t = edit(c);
  const double b = act.engine.toNumber(act, args[0]), e = act.engine.toNumber(act, args[1]);
  if (!(b >= 0) || !(e >= b) || b > double(t.text.size())) return Value();
  const String s = normalizeNewlines(act.engine.toString(act, args[2]));
  const size_t bi = size_t(b), ei = size_t(std::min(e, double(t.text.size())));
  const TextFormatData f = bi < t.text.size() ? t.formatOf(bi, bi + 1) : t.newFormat;
  TextFormatData full = t.newFormat;
  full.apply(f);
  t.replace(bi, ei, s, full);
  writeVariable(act, c);
  return Value();
}

// Only fields placed by script are removed; fields placed by the timeline stay.
Value removeTextField(Activation& act, Object* o, std::span<const Value>) {
  Clip* c = fieldOf(o);
  if (c && c->placedByScript) static_cast<Player*>(act.engine.stage())->removeSprite(c);
  return Value();
}

Value fieldGetDepth(Activation&, Object* o, std::span<const Value>) {
  Clip* c = fieldOf(o);
  return c ? Value(double(c->depth)) : Value();
}

// Always a fixed list of one font name.
Value getFontList(Activation& act, Object*, std::span<const Value>) {
  return Value(static_cast<Object*>(act.engine.makeArray({Value(u"Times New Roman")})));
}

struct PropertyEntry {
  const char16_t* name;
  avm1::NativeFunction get, set;
};

}  // namespace

// Without auto-sizing the stored box is returned as it is. Otherwise the stored box itself is
// changed. Its width becomes the text width plus 80 twips of gutters, anchored by the mode, but
// only for fields that do not wrap. Its height is always refitted. Example: centred box 0 to 2000
// with text 1000 wide gives w 1080, mid 1000, so 460 to 1540.
Rect textFieldBox(Clip* c) {
  EditText& t = *c->edit;
  if (t.autoSize == AutoSize::none) return t.box;
  // Fit the box to the text: wrapping fields keep their width.
  const TextMetrics m = measureText(t, *c->movie, t.box.xMax - t.box.xMin);
  constexpr double kGutters = 80;
  if (!t.wordWrap) {
    const double w = m.width + kGutters;
    switch (t.autoSize) {
      case AutoSize::left:
        t.box.xMax = t.box.xMin + w;
        break;
      case AutoSize::right:
        t.box.xMin = t.box.xMax - w;
        break;
      case AutoSize::center: {
        const double mid = (t.box.xMin + t.box.xMax) / 2;
        t.box.xMin = mid - w / 2;
        t.box.xMax = mid + w / 2;
        break;
      }
      case AutoSize::none:
        break;
    }
  }
  t.box.yMax = t.box.yMin + m.height + kGutters;
  return t.box;
}

// Sets the right or bottom edge from the box's left or top edge; auto-sizing may override it the
// next time textFieldBox runs.
void resizeTextField(Clip* c, bool width, double size) {
  // The size is taken in the field's own units: its scale applies on top.
  EditText& t = *c->edit;
  if (width) {
    t.box.xMax = t.box.xMin + size;
  } else {
    t.box.yMax = t.box.yMin + size;
  }
}

// Sizes in the definition are in twips and are divided by 20 and rounded, so a font height of 240
// gives 12. Alignment is capped at 3 (justify). Initial text is parsed under the field's own movie
// version. The variable is synced last, once the field is complete.
void initTextField(Player& player, Clip* field, const EditTextDefinition* def) {
  avm1::Engine& e = player.engine();
  auto t = std::make_shared<EditText>();
  if (field->character) t->box = field->character->bounds;
  t->box.valid = true;
  if (def) {
    t->html = def->html, t->multiline = def->multiline, t->wordWrap = def->wordWrap;
    t->password = def->password, t->input = !def->readOnly, t->selectable = def->selectable;
    t->border = def->border, t->maxChars = def->maxLength, t->variable = def->variable;
    t->embedFonts = def->useOutlines;
    t->background = def->border;  // the tag's border flag draws both
    if (def->hasLayout || def->hasFont || def->hasColor) {
      TextFormatData f;
      if (def->hasFont) f.size = std::round(def->fontHeight / 20);
      if (def->hasColor) f.color = double(def->color & 0xFFFFFF);
      if (def->hasLayout) {
        f.align = TextAlign(std::min<int>(def->align, 3));
        f.leftMargin = std::round(def->leftMargin / 20);
        f.rightMargin = std::round(def->rightMargin / 20);
        f.indent = std::round(def->indent / 20);
        f.leading = std::round(def->leading / 20);
      }
      if (def->hasFont && !def->html) {
        // Bold and italic of plain fields come from the font's flags.
        if (auto it = field->movie->fontTags.find(def->fontId);
            it != field->movie->fontTags.end()) {
          for (const Tag& ft : it->second) {
            // Bold and italic are read from the flags byte of DefineFont2 or DefineFont3 tags.
            // Tags too short to hold it are skipped, and when several match, the last one wins.
            if ((ft.code != tag::DefineFont2 && ft.code != tag::DefineFont3) || ft.length < 3)
              continue;
            const uint8_t flags = (*field->movie->bytes)[ft.offset + 2];
            f.bold = (flags & 0x01) != 0;
            f.italic = (flags & 0x02) != 0;
          }
        }
      }
      // An explicit font name wins. Otherwise the movie's name for the font id is used, but only
      // when the tag names a font.
      if (!def->fontName.empty()) {
        f.font = def->fontName;
      } else if (auto it = field->movie->fontNames.find(def->fontId);
                 def->hasFont && it != field->movie->fontNames.end()) {
        f.font = it->second;
      }
      t->newFormat.apply(f);
    }
    if (def->autoSize) t->autoSize = AutoSize::left;
  }
  field->edit = t;
  avm1::Activation act(e, field->movieVersion());
  if (def && !def->initialText.empty()) {
    if (t->html) {
      t->setHtml(def->initialText, act.version);
    } else {
      t->setText(normalizeNewlines(def->initialText));
    }
  }
  // A text field lists itself as its first listener.
  field->defineOwn(u"_listeners",
                   Value(static_cast<Object*>(e.makeArray({Value(static_cast<Object*>(field))}))),
                   avm1::attr::DontEnum);
  if (!t->variable.empty()) syncFromVariable(act, field);
}

// Walks the children recursively, at most 64 levels deep, and skips removed clips with their
// subtrees. Script throws and aborts during one field's sync are swallowed, so the rest of the
// walk still runs.
void updateBoundFields(Player& player, Clip* clip, int depth) {
  if (depth > 64 || clip->removed) return;
  if (clip->edit && !clip->edit->variable.empty()) {
    avm1::Activation act(player.engine(), clip->movieVersion());
    try {
      syncFromVariable(act, clip);
    } catch (const avm1::ScriptThrow&) {
    } catch (const avm1::ScriptAbort&) {
    }
  }
  for (auto& [d, c] : clip->children) updateBoundFields(player, c, depth + 1);
}

void installTextField(Player& player) {
  avm1::Engine& e = player.engine();
  Object* p = e.textFieldProto;
  // In the reverse of the order a for-in loop lists them.
  static const PropertyEntry properties[] = {
      {u"gridFitType", fieldGetter<getGridFit>, fieldSetter<setGridFit>},
      {u"antiAliasType", fieldGetter<getAntiAlias>, fieldSetter<setAntiAlias>},
      {u"thickness", fieldGetter<getThickness>, fieldSetter<setThickness>},
      {u"sharpness", fieldGetter<getSharpness>, fieldSetter<setSharpness>},
      {u"filters", fieldGetter<getFilters>, fieldSetter<setFilters>},
      {u"scroll", fieldGetter<getScroll>, fieldSetter<setScroll>},
      {u"maxscroll", fieldGetter<getMaxScroll>, nullptr},
      {u"borderColor", fieldGetter<getBorderColor>, fieldSetter<setBorderColor>},
      {u"backgroundColor", fieldGetter<getBackgroundColor>, fieldSetter<setBackgroundColor>},
      {u"textColor", fieldGetter<getTextColor>, fieldSetter<setTextColor>},
      {u"tabIndex", fieldGetter<getTabIndex>, fieldSetter<setTabIndex>},
      {u"autoSize", fieldGetter<getAutoSize>, fieldSetter<setAutoSize>},
      {u"text", fieldGetter<getText>, fieldSetter<setText>},
      {u"type", fieldGetter<getType>, fieldSetter<setType>},
      {u"htmlText", fieldGetter<getHtmlText>, fieldSetter<setHtmlText>},
      {u"variable", fieldGetter<getVariable>, fieldSetter<setVariable>},
      {u"hscroll", fieldGetter<getHscroll>, fieldSetter<setHscroll>},
      {u"maxhscroll", fieldGetter<getMaxHscroll>, nullptr},
      {u"maxChars", fieldGetter<getMaxChars>, fieldSetter<setMaxChars>},
      {u"embedFonts", fieldGetter<get_embedFonts>, fieldSetter<set_embedFonts>},
      {u"html", fieldGetter<getHtml>, fieldSetter<setHtml>},
      {u"border", fieldGetter<get_border>, fieldSetter<set_border>},
      {u"background", fieldGetter<get_background>, fieldSetter<set_background>},
      {u"wordWrap", fieldGetter<get_wordWrap>, fieldSetter<set_wordWrap>},
      {u"password", fieldGetter<get_password>, fieldSetter<set_password>},
      {u"multiline", fieldGetter<get_multiline>, fieldSetter<set_multiline>},
      {u"selectable", fieldGetter<get_selectable>, fieldSetter<set_selectable>},
      {u"length", fieldGetter<getLength>, nullptr},
      {u"bottomScroll", fieldGetter<getBottomScroll>, nullptr},
      {u"textWidth", fieldGetter<getTextWidth>, nullptr},
      {u"textHeight", fieldGetter<getTextHeight>, nullptr},
      {u"restrict", fieldGetter<getRestrict>, fieldSetter<setRestrict>},
      {u"condenseWhite", fieldGetter<get_condenseWhite>, fieldSetter<set_condenseWhite>},
      {u"mouseWheelEnabled", fieldGetter<get_mouseWheelEnabled>,
       fieldSetter<set_mouseWheelEnabled>},
      {u"styleSheet", fieldGetter<getStyleSheet>, fieldSetter<setStyleSheet>},
  };
  // Every property is an accessor on TextField.prototype. Read-only entries get no setter.
  for (const PropertyEntry& entry : properties) {
    // The properties of version 8 players are hidden from older movies.
    const StringView n = entry.name;
    const bool v8 = n == u"filters" || n == u"sharpness" || n == u"thickness" ||
                    n == u"antiAliasType" || n == u"gridFitType";
    // The Version8 attribute is what hides these five properties from older movies.
    avm1::Property& prop = p->defineOwn(entry.name, Value(), v8 ? avm1::attr::Version8 : 0);
    prop.getter = e.makeNative(entry.get);
    prop.setter = entry.set ? e.makeNative(entry.set) : nullptr;
  }
  struct Method {
    const char16_t* name;
    avm1::NativeFunction f;
  };
  static const Method methods[] = {
      {u"replaceSel", replaceSel},
      {u"getTextFormat", getTextFormat},
      {u"setTextFormat", setTextFormat},
      {u"removeTextField", removeTextField},
      {u"getNewTextFormat", getNewTextFormat},
      {u"setNewTextFormat", setNewTextFormat},
      {u"getDepth", fieldGetDepth},
      {u"replaceText", replaceText},
  };
  for (const Method& m : methods) e.defineMethod(p, m.name, m.f);
  // The broadcaster methods are copied onto the prototype, so every field has the broadcastMessage
  // that setFocus calls for onChanged. They are fetched under a version 8 activation.
  for (const char16_t* n : {u"addListener", u"removeListener", u"broadcastMessage"}) {
    avm1::Activation act(e, 8);
    p->defineOwn(n, e.getMember(act, e.asBroadcaster, n), avm1::attr::DontEnum);
  }
  avm1::Activation act(e, 8);
  // getFontList is added only when a TextField constructor exists on the global.
  if (Object* ctor = e.getMember(act, e.global, u"TextField").asObject()) {
    e.defineMethod(ctor, u"getFontList", getFontList);
  }

  // TextFormat.
  Object* fp = e.makeObject();
  // TextFormat's prototype fp carries getTextExtent and one accessor per format property. Every
  // property gets a setter, display included, though its setter ignores the value.
  avm1::FunctionObject* fctor = e.makeNative(textFormatCtor, nullptr, fp);
  e.global->defineOwn(u"TextFormat", Value(static_cast<Object*>(fctor)), avm1::attr::DontEnum);
  struct FormatEntry {
    const char16_t* name;
    avm1::NativeFunction get, set;
  };
  static const FormatEntry formatProperties[] = {
      {u"font", formatGetter<FormatField::font>, formatSetter<FormatField::font>},
      {u"size", formatGetter<FormatField::size>, formatSetter<FormatField::size>},
      {u"color", formatGetter<FormatField::color>, formatSetter<FormatField::color>},
      {u"url", formatGetter<FormatField::url>, formatSetter<FormatField::url>},
      {u"target", formatGetter<FormatField::target>, formatSetter<FormatField::target>},
      {u"bold", formatGetter<FormatField::bold>, formatSetter<FormatField::bold>},
      {u"italic", formatGetter<FormatField::italic>, formatSetter<FormatField::italic>},
      {u"underline", formatGetter<FormatField::underline>, formatSetter<FormatField::underline>},
      {u"align", formatGetter<FormatField::align>, formatSetter<FormatField::align>},
      {u"leftMargin", formatGetter<FormatField::leftMargin>, formatSetter<FormatField::leftMargin>},
      {u"rightMargin", formatGetter<FormatField::rightMargin>,
       formatSetter<FormatField::rightMargin>},
      {u"indent", formatGetter<FormatField::indent>, formatSetter<FormatField::indent>},
      {u"leading", formatGetter<FormatField::leading>, formatSetter<FormatField::leading>},
      {u"blockIndent", formatGetter<FormatField::blockIndent>,
       formatSetter<FormatField::blockIndent>},
      {u"tabStops", formatGetter<FormatField::tabStops>, formatSetter<FormatField::tabStops>},
      {u"bullet", formatGetter<FormatField::bullet>, formatSetter<FormatField::bullet>},
      {u"display", formatGetter<FormatField::display>, formatSetter<FormatField::display>},
      {u"kerning", formatGetter<FormatField::kerning>, formatSetter<FormatField::kerning>},
      {u"letterSpacing", formatGetter<FormatField::letterSpacing>,
       formatSetter<FormatField::letterSpacing>},
  };
  e.defineMethod(fp, u"getTextExtent", getTextExtent);
  for (const FormatEntry& entry : formatProperties) {
    avm1::Property& prop = fp->defineOwn(entry.name, Value(), 0);
    prop.getter = e.makeNative(entry.get);
    prop.setter = e.makeNative(entry.set);
  }
}

}  // namespace nxr::timeline
