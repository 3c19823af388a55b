// Scripted user input for headless runs: a JSON array of events (key presses, typed text, editing
// commands, mouse moves and clicks, clipboard text) fed to the player between frames, in order,
// up to and including each {"type": "Wait"}.
#pragma once

#include <string>
#include <vector>

namespace nxr::nxrplay {

struct InputEvent {
  enum class Kind {
    keyDown,
    keyUp,
    textInput,
    textControl,
    mouseMove,
    mouseDown,
    mouseUp,
    setClipboard,
    imePreedit,
    wait
  };
  Kind kind = Kind::wait;
  int keyCode = 0;         // the Key object's code
  char16_t character = 0;  // the Key object's ascii, or the typed character
  std::u16string text;     // clipboard text, editing command, preedit text
  double x = 0, y = 0;     // stage pixels; for a preedit, x is its cursor (-1: none)
};

// Reads the events of a script; false (with a message) when the text is not one. Unknown event
// types and keys are skipped.
bool parseInputScript(const std::string& json, std::vector<InputEvent>& out, std::string& error);

}  // namespace nxr::nxrplay
