/*
 * Implements the "nxr.Application" script methods and the helpers they use. registerMethods binds
 * each script name to a body that works on this module, the calling form and its argument texts.
 * Most bodies forward to ApplicationServices. The rest read the command line, the environment, the
 * registry's forms or the printer, and turn the answer into a result text. modalResult_,
 * fullScreen_ and savedStyle_ hold state across calls. Result texts are either plain or
 * double-quoted, with "@q@" standing for inner double quotes in variable and list results.
 */
#include "modules/application_module.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "bridge/protocol.h"
#include "modules/builtin_registration.h"
#include "support/message_box.h"

namespace nxr {

namespace {

using Args = std::vector<std::u16string>;

std::u16string quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

std::u16string boolean(bool value) { return value ? u"true" : u"false"; }

// The part of a path after its last backslash.
std::u16string fileNamePart(const std::u16string& path) {
  // For "C:\\Program Files\\My App\\run.exe" the last backslash precedes "run.exe". A path with no
  // backslash is returned whole.
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void printLines(HDC dc, const std::u16string& title, const std::u16string& text) {
  SetMapMode(dc, MM_TEXT);
  // The fixed font is selected before the text metrics are read, so tmHeight is the line height of
  // the font the lines are drawn in. The scoped selection puts the old font back on every return.
  ScopedSelectObject font(dc, GetStockObject(ANSI_FIXED_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  DOCINFOW document{};
  document.cbSize = sizeof(document);
  document.lpszDocName = asWcstr(title);
  // If the print job cannot start, the function returns before any page is opened.
  if (StartDocW(dc, &document) <= 0) return;
  StartPage(dc);
  // Every line is drawn offset by (80, 100) device units from the page's corner. With tmHeight 12
  // the first line is drawn at y = 12 relative to that origin.
  SetViewportOrgEx(dc, 80, 100, nullptr);
  for (const PrintedLine& line : layoutPrintedText(text, metrics.tmHeight)) {
    TextOutW(dc, 2, line.y, asWcstr(line.text), static_cast<int>(line.text.size()));
  }
  EndPage(dc);
  EndDoc(dc);
}

}  // namespace

uint32_t clampedDelay(int32_t milliseconds) {
  // Negative requests give 0 and anything above 60000 gives 60000. For example, -5 becomes 0, 250
  // stays 250 and INT32_MAX becomes 60000.
  if (milliseconds < 0) return 0;
  return std::min(static_cast<uint32_t>(milliseconds), kMaxDelayMilliseconds);
}

std::u16string commandLineEntry(const std::u16string& commandLine, int32_t index) {
  // Entry 0 is the program itself and is never returned. Index 1 is the first argument.
  if (index < 1) return {};
  int count = 0;
  LPWSTR* entries = CommandLineToArgvW(asWcstr(commandLine), &count);
  // The owner takes the array before the null and range checks, so the array is freed on every
  // path that follows.
  ScopedLocalAlloc owner(entries);
  if (!entries || index >= count) return {};
  return fromWide(entries[index]);
}

bool readEnvironmentVariable(const std::u16string& name, std::u16string& value) {
  // A value longer than the first buffer is read again with the size the system asks for.
  std::vector<wchar_t> buffer(2048);
  for (;;) {
    // The last error is cleared first because a variable that exists but is empty also returns 0.
    // Only ERROR_ENVVAR_NOT_FOUND then tells a missing variable apart from an empty one.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(asWcstr(name), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    // On success the length excludes the terminator, so it is smaller than the buffer. When the
    // buffer is too small, the length is the size needed, terminator included. For a
    // 5000-character value the first call returns 5001, the buffer grows to 5001, and the second
    // call returns 5000.
    if (length < buffer.size()) {
      value = fromWide(buffer.data(), length);
      return true;
    }
    buffer.resize(length);
  }
}

std::vector<PrintedLine> layoutPrintedText(const std::u16string& text, int32_t lineHeight) {
  std::vector<PrintedLine> lines;
  size_t start = 0;
  for (int32_t n = 1;; ++n) {
    const size_t end = text.find(u'\r', start);
    // When no carriage return is left, end is npos and npos - start takes the rest of the text. So
    // "a\rb" gives "a" at lineHeight and "b" at twice lineHeight, and a trailing "\r" adds one
    // empty last line.
    lines.push_back({n * lineHeight, text.substr(start, end - start)});
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::u16string quoteVariableValue(const std::u16string& value) {
  // The value needs at least two characters, so a lone double quote is not self-quoted and keeps
  // its quote. For the value "a"b" (quotes at both ends) every quote becomes "@q@" before the
  // outer quotes are added.
  const bool selfQuoted = value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
  return quoted(selfQuoted ? replaceAll(value, u"\"", u"@q@") : value);
}

std::u16string listResult(const std::vector<std::u16string>& items) {
  std::u16string list = u"[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) list += u',';
    list += quoted(replaceAll(items[i], u"\"", u"@q@"));
  }
  return list + u"]";
}

ApplicationModule::ApplicationModule(ApplicationServices& services, ModuleRegistry& registry,
                                     MessageBoxFunction askUser)
    : RuntimeModule(u"nxr runtime", u"1.0.0", u"nxr.Application"),
      services_(services),
      registry_(registry),
      askUser_(askUser ? std::move(askUser) : MessageBoxFunction(showMessageBox)) {}

bool ApplicationModule::registerMethods() {
  using M = ApplicationModule;
  using F = FormInterface;
  using Body = std::function<std::u16string(M&, F&, const Args&)>;
  // Each script method captures this, so the body always receives this module as well as the
  // calling form and the arguments.
  auto add = [this](const char16_t* name, Body body) {
    addMethod(name, [this, body](F& form, const Args& args) { return body(*this, form, args); });
  };
  // Methods registered with this body accept any arguments and always return an empty text.
  auto none = [](M&, F&, const Args&) { return std::u16string(); };

  add(u"bArray", none);
  add(u"createForm", [](M& m, F&, const Args& a) { return m.createForm(a); });
  add(u"deleteForm", none);
  add(u"bringToFront", [](M& m, F&, const Args&) {
    m.services().setMainTopmost(true);
    return std::u16string();
  });
  add(u"delay", [](M&, F&, const Args& a) {
    // parseDecimal reads a leading number, so text such as "120" sleeps 120 ms. A missing argument
    // returns at once without sleeping.
    if (!a.empty()) Sleep(clampedDelay(parseDecimal(a[0])));
    return std::u16string();
  });
  add(u"doEvents", none);
  add(u"enableExitHandler", [](M&, F& form, const Args&) {
    form.enableExitHandler();
    return std::u16string();
  });
  add(u"exit", [](M& m, F&, const Args& a) {
    m.exit(a);
    return std::u16string();
  });
  add(u"exitWithCode", [](M& m, F&, const Args& a) {
    // Without an argument no exit code is stored and nothing is closed.
    if (!a.empty()) m.services().setExitCodeAndClose(parseDecimal(a[0]));
    return std::u16string();
  });
  add(u"exitWithModalResult", [](M& m, F& form, const Args& a) {
    if (!a.empty()) m.exitWithModalResult(form, a[0]);
    return std::u16string();
  });
  add(u"getCMDParams", [](M& m, F&, const Args& a) {
    // A missing index gives two quotes, and so does an index out of range. The entry itself is
    // quoted with its backslashes left single.
    if (a.empty()) return quoted(u"");
    return quoted(commandLineEntry(m.services().commandLine(), parseDecimal(a[0])));
  });
  add(u"getEnvVar", [](M&, F&, const Args& a) {
    std::u16string value;
    if (a.empty() || !readEnvironmentVariable(a[0], value)) return std::u16string();
    // Unlike getCMDParams, backslashes are doubled here, and a missing variable gives an empty
    // result rather than two quotes.
    return quoted(replaceAll(value, u"\\", u"\\\\"));
  });
  add(u"getSecureVar", [](M& m, F&, const Args& a) {
    // A missing name answers with the same quoted not-found text as an unknown name.
    if (a.empty()) return quoted(u"nxr_notfound");
    return quoteVariableValue(m.services().getSecureVar(a[0]));
  });
  add(u"maximize", [](M&, F& form, const Args&) {
    form.maximize();
    return std::u16string();
  });
  add(u"minimize", [](M& m, F& form, const Args&) {
    // The calling form's index is passed, so a call from any form other than index 0 minimises
    // that form.
    m.services().minimize(form.getIndex());
    return std::u16string();
  });
  add(u"minimizeToTray", [](M& m, F&, const Args& a) {
    // Only the exact text "true" turns the switch on. "True" or "1" turns it off.
    if (!a.empty()) m.services().setMinimizeToTray(a[0] == u"true");
    return std::u16string();
  });
  add(u"printVar", [](M& m, F& form, const Args& a) {
    // The second argument chooses the printer dialog, and only the exact text "true" shows it.
    // Otherwise the default printer is used.
    if (a.size() >= 2) m.printVar(form, a[0], a[1] == u"true");
    return std::u16string();
  });
  add(u"restore", [](M& m, F&, const Args&) {
    m.services().restore();
    return std::u16string();
  });
  add(u"say", [](M& m, F&, const Args& a) {
    if (!a.empty()) m.services().speak(a[0]);
    return std::u16string();
  });
  add(u"sendToBack", [](M& m, F&, const Args&) {
    m.services().setMainTopmost(false);
    return std::u16string();
  });
  add(u"setEnvVar", [](M&, F&, const Args& a) {
    if (a.size() >= 2) SetEnvironmentVariableW(asWcstr(a[0]), asWcstr(a[1]));
    return std::u16string();
  });
  add(u"shake", [](M& m, F&, const Args& a) {
    FormInterface* main = m.services().mainForm();
    // Without a main form the call does nothing, and the result is empty either way.
    if (main && !a.empty()) main->shake(a[0].c_str());
    return std::u16string();
  });
  add(u"showTips", none);
  add(u"textAreaEnhance", none);
  add(u"getGlobalVar", [](M& m, F&, const Args& a) {
    if (a.empty()) return quoted(u"nxr_notfound");
    return quoteVariableValue(m.services().getGlobalVar(a[0]));
  });
  // The file-name and path getters return the text unquoted, unlike the title getter.
  auto fileName = [](M& m, F&, const Args&) { return fileNamePart(m.services().executablePath()); };
  add(u"getfilename", fileName);
  add(u"getfilenameUnicode", fileName);
  add(u"getfilenameUnix", none);
  add(u"getisMinimized", [](M& m, F&, const Args&) { return m.isMinimized(); });
  auto path = [](M& m, F&, const Args&) { return m.services().executablePath(); };
  add(u"getpath", path);
  add(u"getpathUnicode", path);
  add(u"getpathUnix", none);
  add(u"settitle",
      [](M& m, F&, const Args& a) { return a.empty() ? std::u16string() : m.setTitle(a[0]); });
  // The getter of the declared "title" property; backslashes are doubled as for every quoted
  // path-like value, so the script side's reader gives them back single.
  add(u"gettitle", [](M& m, F&, const Args&) {
    return quoted(replaceAll(m.services().title(), u"\\", u"\\\\"));
  });
  add(u"getFormNames", [](M& m, F&, const Args&) { return m.getFormNames(); });
  add(u"switchFullScreen", [](M& m, F&, const Args& a) {
    if (!a.empty()) m.switchFullScreen(a[0]);
    return std::u16string();
  });
  return true;
}

std::u16string ApplicationModule::createForm(const Args& args) {
  // Script order is name, style, movie path, x, y, width, height. The services take the style
  // last, and with fewer than seven arguments nothing is created and "false" is returned.
  if (args.size() < 7) return boolean(false);
  return boolean(services_.createForm(args[0], args[2], parseDecimal(args[3]),
                                      parseDecimal(args[4]), parseDecimal(args[5]),
                                      parseDecimal(args[6]), args[1]));
}

void ApplicationModule::exit(const Args& args) {
  // Asking needs both "ask" and a message. "ask" alone, or any other first argument, closes at
  // once.
  if (args.size() >= 2 && args[0] == u"ask") {
    const int32_t answer =
        askUser_(args[1], u"Information", kBoxIconInformation | kBoxOkCancel, nullptr);
    if (answer == kBoxResultCancel) return;
  }
  services_.closeMainForm();
}

void ApplicationModule::exitWithModalResult(FormInterface& form, const std::u16string& text) {
  // The text is stored before the form is hidden, so that it is already there for the form's modal
  // run to return when the form is hidden.
  modalResult_ = text;
  form.hide();
}

std::u16string ApplicationModule::getFormNames() const {
  // Joined with "|" and split again, as the names would travel through a single text.
  std::u16string joined;
  bool first = true;
  // The loop runs up to and including nextFormIndex(), so a form registered at exactly that index
  // is listed. Gaps in the indices are skipped.
  for (int32_t index = 0; index <= services_.nextFormIndex(); ++index) {
    FormInterface* form = registry_.findForm(index);
    if (!form) continue;
    if (!first) joined += u'|';
    joined += form->name;
    first = false;
  }
  std::vector<std::u16string> names;
  // With no form found, names stays empty and the result is "[]" rather than a list with one empty
  // name. A name containing "|" comes back as two names.
  if (!first) {
    size_t start = 0;
    for (;;) {
      const size_t bar = joined.find(u'|', start);
      names.push_back(joined.substr(start, bar - start));
      if (bar == std::u16string::npos) break;
      start = bar + 1;
    }
  }
  return listResult(names);
}

void ApplicationModule::switchFullScreen(const std::u16string& on) {
  // Only the exact texts "true" and "false" act. A request that matches the current state is
  // ignored, so a second "true" cannot save the popup style over the original one.
  if (on != u"true" && on != u"false") return;
  FormInterface* main = services_.mainForm();
  if (!main) return;
  HWND window = static_cast<HWND>(main->getWindow());
  if (on == u"true" && !fullScreen_) {
    savedStyle_ = GetWindowLongW(window, GWL_STYLE);
    // The caption and frame are removed before maximize, so the window is maximised as a bare
    // popup. It is then made topmost without moving or activating it.
    SetWindowLongW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    main->maximize();
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    fullScreen_ = true;
  } else if (on == u"false" && fullScreen_) {
    main->restore();
    // The window is restored before its saved style is put back. SWP_FRAMECHANGED makes the system
    // recompute the frame for the style that returns.
    SetWindowLongW(window, GWL_STYLE, savedStyle_);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    fullScreen_ = false;
  }
}

void ApplicationModule::printVar(FormInterface& form, const std::u16string& text,
                                 bool showDialog) const {
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = static_cast<HWND>(form.getWindow());
  dialog.nCopies = 1;
  // PD_RETURNDEFAULT takes the default printer without showing the dialog. PD_RETURNDC makes the
  // call return a device context for the chosen printer.
  dialog.Flags = PD_RETURNDC | (showDialog ? 0 : PD_RETURNDEFAULT);
  const bool chosen = PrintDlgW(&dialog) != FALSE;
  // The device context and both global blocks are taken into scoped owners before the early
  // return, so they are released whether or not anything prints.
  ScopedCreateDc printer(dialog.hDC);
  ScopedGlobalAlloc devMode(dialog.hDevMode);
  ScopedGlobalAlloc devNames(dialog.hDevNames);
  // Cancelled, or no printer: nothing is printed.
  if (!chosen || !printer) return;
  // The title of the application is used as the print job's document name.
  printLines(printer.get(), services_.title(), text);
}

std::u16string ApplicationModule::setTitle(const std::u16string& title) {
  // The stored title changes even without a main form. The window text follows only when there is
  // one.
  services_.setTitle(title);
  if (FormInterface* main = services_.mainForm()) {
    SetWindowTextW(static_cast<HWND>(main->getWindow()), asWcstr(title));
  }
  return {};
}

std::u16string ApplicationModule::isMinimized() {
  FormInterface* main = services_.mainForm();
  if (!main) return {};
  int32_t length = 0;
  const char16_t* state = main->getWindowState(&length);
  // Only the state text "min" counts as minimised. A null state or any other text gives "false",
  // and no main form gives an empty result.
  const bool minimized = state && std::u16string_view(state, length) == u"min";
  return boolean(minimized);
}

std::unique_ptr<ApplicationModule> registerApplicationModule(ApplicationServices& services,
                                                             ModuleRegistry& registry) {
  // The module is created before entry, so its methods are registered even when enterBuiltinModule
  // finds the name already taken.
  return enterBuiltinModule(registry, std::make_unique<ApplicationModule>(services, registry));
}

}  // namespace nxr
