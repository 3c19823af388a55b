// ExternalInterface: the movie's calls to its container (FlashCall) and the container's calls
// of the movie's callbacks (CallFunction), as XML texts in the control's format, and the
// container's access to movie variables (GetVariable, SetVariable).
#pragma once

#include <functional>
#include <vector>

#include "../engine.h"

namespace nxr::avm1 {

// One element of an ExternalInterface text: its name, attributes, decoded text and children.
struct ExternalNode {
  String name;
  std::vector<std::pair<String, String>> attributes;
  String text;
  std::vector<ExternalNode> children;
  const String* attribute(StringView key) const;
};

// Reads one element (the whole text, surrounding white space allowed); false when the text is
// not a well-formed element or nests deeper than the engine allows.
bool parseExternalXml(StringView xml, ExternalNode& out);

// Text with the five XML escapes (&lt; &gt; &amp; &quot; &apos;).
void appendExternalEscaped(String& out, StringView text);

// "<string>a&amp;b</string>", "<number>5</number>", "<object><property id=...>...": the value
// in the control's encoding. Objects nested deeper than a bound, and cycles, end as <null/>.
String encodeExternalValue(Activation& act, const Value& value);
// The value of one element; halveBackslashes turns every doubled backslash of a text into one,
// as the control hands replies to movies of version 8 and before.
Value decodeExternalValue(Activation& act, const ExternalNode& node, bool halveBackslashes);
// "<invoke name=\"NAME\" returntype=\"xml\"><arguments>...</arguments></invoke>"
String externalRequest(Activation& act, StringView name, std::span<const Value> args);

// A CallFunction request run against the callbacks registered with addCallback; false when the
// request is malformed, names no callback or the scripts are stopped.
bool callExternalCallback(Engine& e, StringView request, String& reply);

// The container's GetVariable and SetVariable, as seen from the level 0 movie's timeline
// (paths, getters, setters and watchers included). Get gives false for undefined.
bool getVariableForContainer(Engine& e, StringView name, String& value);
bool setVariableForContainer(Engine& e, StringView name, StringView value);
// TGetProperty and TSetProperty: a display property (by its action index) of the clip a target
// path names ("/", "_level0.a", "/a/b"); false when there is no such clip or property.
bool getPropertyForContainer(Engine& e, StringView target, int property, String& value);
bool setPropertyForContainer(Engine& e, StringView target, int property, StringView value);

// Runs `action` on the clip a target path names, as the container's timeline calls (TGotoFrame,
// TPlay, TCallLabel...) do; false when there is no such clip or the scripts are stopped.
bool withContainerTarget(Engine& e, StringView target,
                         const std::function<void(Activation&, StageObject&)>& action);

void installExternalInterface(Engine& e);

}  // namespace nxr::avm1
