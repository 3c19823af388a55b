// The runtime's side of the bridge movie's tests in an independent player: the real dispatcher,
// registry and event texts for a fixed machine, a main form and a few modules, answering a
// sequence of requests read from standard input.
//
// Input and output are UTF-8 records, each ended by a NUL byte. An input record is
//   R<request>                       one ExternalInterface request as the control delivers it;
//                                    answered by the result text before the "<string>" wrapping
//   E<event>\x01<arg>\x01<arg>...    one event raised on the form of index given by the first
//                                    argument; answered by the values the form sets
//                                    "nxr.__callFunction" to, separated by \x01
// Runtime error boxes are written to standard error.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge/event_texts.h"
#include "bridge/module_registry.h"
#include "bridge/protocol.h"
#include "bridge/runtime_module.h"
#include "bridge/script_bridge.h"
#include "bridge/testing/fixed_environment.h"
#include "bridge/testing/recording_form.h"

namespace nxr::testing {
namespace {

using Args = std::vector<std::u16string>;

class StandInDiagnostics : public BridgeDiagnostics {
 public:
  void showRuntimeError(const std::u16string& text) override {
    std::cerr << "RUNTIME ERROR: " << utf16ToUtf8(text) << "\n";
  }
  void debugOutput(const std::u16string&) override {}
};

std::u16string quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

std::u16string argument(const Args& args, size_t i) { return i < args.size() ? args[i] : u""; }

// The forms of the run: main (index 0), help (index 1, transparent) and those the movie creates.
class Forms {
 public:
  explicit Forms(ModuleRegistry& registry) : registry_(registry) {
    add(u"main");
    add(u"help", true);
  }

  bool add(const std::u16string& name, bool transparent = false) {
    if (registry_.findFormByName(name)) return false;
    int32_t index = static_cast<int32_t>(forms_.size());
    forms_.push_back(std::make_unique<RecordingForm>(index, name, transparent));
    registry_.registerForm(index, forms_.back().get());
    return true;
  }
  RecordingForm* find(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(forms_.size()) ? forms_[index].get()
                                                                     : nullptr;
  }
  std::u16string namesList() const {
    std::u16string list = u"[";
    for (const auto& form : forms_) {
      if (list.size() > 1) list += u",";
      list += quoted(form->name);
    }
    return list + u"]";
  }

 private:
  ModuleRegistry& registry_;
  std::vector<std::unique_ptr<RecordingForm>> forms_;
};

// A module whose methods are given as functions.
class StandInModule : public RuntimeModule {
 public:
  explicit StandInModule(std::u16string name) : RuntimeModule(u"tests", u"1.0.0", name) {}
  StandInModule& method(std::u16string name, std::function<std::u16string(const Args&)> body) {
    addMethod(std::move(name), [body](FormInterface&, const Args& args) { return body(args); });
    return *this;
  }
  bool NXR_CALL registerMethods() override { return true; }
};

// The Application methods the tests use, with the results the built-in module gives.
void applicationMethods(StandInModule& m, Forms& forms, std::u16string& title) {
  m.method(u"exitWithCode", [](const Args&) { return u""; })
      .method(u"settitle",
              [&title](const Args& args) {
                title = argument(args, 0);
                return u"";
              })
      .method(u"gettitle",
              [&title](const Args&) { return quoted(replaceAll(title, u"\\", u"\\\\")); })
      .method(u"createForm",
              [&forms](const Args& args) {
                if (args.size() < 7) return u"false";
                return forms.add(args[0]) ? u"true" : u"false";
              })
      .method(u"getFormNames", [&forms](const Args&) { return forms.namesList(); })
      .method(u"getpath", [](const Args&) { return fixedEnvironment().executablePath; })
      .method(u"getEnvVar", [](const Args& args) {
        // The value of a variable that names a folder, backslashes doubled as the module does.
        return argument(args, 0) == u"HOME" ? quoted(u"C:\\\\users\\\\tester") : u"";
      });
}

// An extension whose results show the reply encoding: "echo" quotes its arguments joined by
// "|" with every backslash doubled, as the built-in modules quote texts; "raw" answers its first
// argument unchanged.
void echoMethods(StandInModule& m) {
  m.method(u"echo", [](const Args& args) {
     return quoted(replaceAll(joinWith(args, u"|"), u"\\", u"\\\\"));
   }).method(u"raw", [](const Args& args) { return argument(args, 0); });
}

// A class whose instances the movie creates: "create" gives instance 7.
void browserMethods(StandInModule& m, std::u16string& url) {
  m.method(u"create", [](const Args& args) { return argument(args, 0) == u"-1" ? u"7" : u"-1"; })
      .method(u"navigate", [](const Args& args) { return quoted(joinWith(args, u"|")); })
      .method(u"seturl",
              [&url](const Args& args) {
                url = joinWith(args, u"|");
                return u"";
              })
      .method(u"geturl", [&url](const Args&) { return quoted(url); });
}

int32_t number(const std::u16string& text) { return parseFormId(text); }

// The event's calls of the form's movie, as "nxr.__callFunction" values.
std::u16string raiseEvent(Forms& forms, const Args& fields) {
  const std::u16string& event = fields[0];
  RecordingForm* form = forms.find(number(argument(fields, 1)));
  if (!form) return u"";
  auto at = [&](size_t i) { return argument(fields, i + 2); };
  FormSize size{number(at(0)), number(at(1)), number(at(2)), number(at(3))};
  if (event == u"formResize") {
    form->raiseEvent(formResizeEvent(form->name, size));
  } else if (event == u"formReposition") {
    form->raiseEvent(formRepositionEvent(form->name, number(at(0)), number(at(1))));
  } else if (event == u"timer") {
    form->raiseEvent(timerEvent(number(at(0)), number(at(1))));
  } else if (event == u"dragDrop") {
    form->raiseEvent(dragDropEvent(Args(fields.begin() + 2, fields.end())));
  } else if (event == u"appChangeFocus") {
    form->raiseEvent(appChangeFocusEvent(at(0) == u"true"));
  } else {
    std::cerr << "unknown event " << utf16ToUtf8(event) << "\n";
    return u"";
  }
  std::vector<std::u16string> values;
  for (const auto& call : form->callVariables) {
    values.push_back(callVariableValue(call.name, call.argumentText));
  }
  form->callVariables.clear();
  return joinWith(values, u"\x01");
}

int run() {
  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  ModuleRegistry registry(fixedEnvironment);
  StandInDiagnostics diagnostics;
  ScriptBridge bridge(registry, diagnostics);
  Forms forms(registry);

  std::u16string title, url;
  StandInModule application(u"nxr.Application"), echo(u"nxr.Extensions.Echo"),
      browser(u"nxr.Browser");
  applicationMethods(application, forms, title);
  echoMethods(echo);
  browserMethods(browser, url);
  for (StandInModule* module : {&application, &echo, &browser}) {
    registry.registerModule(module->name(), module);
  }

  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    auto record = utf8ToUtf16(std::string_view(input).substr(start, end - start));
    start = end + 1;
    if (!record || record->empty()) {
      std::cerr << "a record is not UTF-8 text\n";
      return 2;
    }
    std::u16string reply;
    if ((*record)[0] == u'R') {
      reply = bridge.handleInvoke(std::u16string_view(*record).substr(1));
    } else if ((*record)[0] == u'E') {
      reply = raiseEvent(forms, splitAt(std::u16string_view(*record).substr(1), u"\x01"));
    } else {
      std::cerr << "unknown record type\n";
      return 2;
    }
    std::string bytes = utf16ToUtf8(reply);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\0', stdout);
  }
  return 0;
}

}  // namespace
}  // namespace nxr::testing

int main() { return nxr::testing::run(); }
