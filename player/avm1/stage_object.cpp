/*
 * Maps display property names to their index in DisplayProperty and back, through one table kept
 * in the enum's order.
 */
#include "stage_object.h"

namespace nxr::avm1 {

namespace {

// The order must match DisplayProperty; the static_assert checks only the count.
constexpr const char16_t* kNames[] = {
    u"_x",           u"_y",           u"_xscale",       u"_yscale",       u"_currentframe",
    u"_totalframes", u"_alpha",       u"_visible",      u"_width",        u"_height",
    u"_rotation",    u"_target",      u"_framesloaded", u"_name",         u"_droptarget",
    u"_url",         u"_highquality", u"_focusrect",    u"_soundbuftime", u"_quality",
    u"_xmouse",      u"_ymouse"};
static_assert(std::size(kNames) == size_t(DisplayProperty::count));

}  // namespace

int displayPropertyIndex(StringView name) {
  // Every name in the table starts with '_' and has at least two characters, so other names are
  // rejected without scanning.
  if (name.size() < 2 || name[0] != '_') return -1;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (equalsIgnoreCase(name, kNames[i])) return int(i);
  }
  return -1;
}

const char16_t* displayPropertyName(int index) {
  // An index out of range yields an empty string rather than failing.
  return index >= 0 && index < int(std::size(kNames)) ? kNames[index] : u"";
}

}  // namespace nxr::avm1
