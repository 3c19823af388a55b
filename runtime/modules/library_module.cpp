/*
 * Exposes the project's embedded files to a movie as five named methods that either write them to
 * disk or return their text. registerMethods wraps each body so it runs against this module, and
 * argument() turns missing arguments into empty strings. writeEmbeddedFile does the look-up and
 * the write, writeAllEmbeddedFiles repeats it for every entry of project_.files under one folder,
 * and quotedFileText builds the text result. Failures are silent: the four extract-to-disk methods
 * always return an empty string.
 */
#include "modules/library_module.h"

#include <functional>
#include <utility>
#include <vector>

#include "format/payload/project_data.h"
#include "modules/builtin_registration.h"
#include "support/files.h"
#include "support/folders.h"

namespace nxr {

namespace {

// A backslash is added only when the folder lacks one, so "C:\out" and "C:\out\" both give
// "C:\out\a.txt"; an empty folder gives "\name".
std::u16string joinPath(const std::u16string& folder, const std::u16string& name) {
  if (!folder.empty() && folder.back() == u'\\') return folder + name;
  return folder + u"\\" + name;
}

// An index past the end yields a reference to a static empty string, which stays valid after the
// call, so callers never read outside args.
const std::u16string& argument(const std::vector<std::u16string>& args, size_t index) {
  static const std::u16string kEmpty;
  return index < args.size() ? args[index] : kEmpty;
}

}  // namespace

LibraryModule::LibraryModule(const ProjectData& project)
    : RuntimeModule(u"nxr runtime", u"1.0.0", u"nxr.Application.Library"), project_(project) {}

bool LibraryModule::registerMethods() {
  using Args = std::vector<std::u16string>;
  using Body = std::function<std::u16string(const LibraryModule&, const Args&)>;
  // The wrapper ignores the form and captures this, so the module has to outlive the methods it
  // registers.
  auto add = [this](const char16_t* name, Body body) {
    addMethod(name, [this, body](FormInterface&, const Args& args) { return body(*this, args); });
  };
  add(u"extractAllToDir", [](const LibraryModule& m, const Args& args) {
    m.writeAllEmbeddedFiles(argument(args, 0));
    return std::u16string();
  });
  add(u"extractAllToExecPath", [](const LibraryModule& m, const Args&) {
    // workingDirectory() is read on each call, so the current directory of that moment is used,
    // not the one at startup.
    m.writeAllEmbeddedFiles(workingDirectory());
    return std::u16string();
  });
  add(u"extractToExecPath", [](const LibraryModule& m, const Args& args) {
    const std::u16string& name = argument(args, 0);
    const std::u16string& target = argument(args, 1);
    // This check is needed here because joinPath turns an empty target into the directory plus a
    // backslash, which writeEmbeddedFile would not reject.
    if (!name.empty() && !target.empty()) {
      m.writeEmbeddedFile(name, joinPath(workingDirectory(), target));
    }
    return std::u16string();
  });
  add(u"extractToFile", [](const LibraryModule& m, const Args& args) {
    m.writeEmbeddedFile(argument(args, 0), argument(args, 1));
    return std::u16string();
  });
  add(u"extractToVar", [](const LibraryModule& m, const Args& args) {
    // With no argument the result is "" without quotes, whereas an unknown name gives a pair of
    // quotes.
    if (args.empty()) return std::u16string();
    return m.quotedFileText(args[0]);
  });
  return true;
}

void LibraryModule::writeEmbeddedFile(const std::u16string& name,
                                      const std::u16string& target) const {
  // An empty name or target, an unknown name, or a target that will not open each end the call
  // with nothing written and no error.
  if (name.empty() || target.empty()) return;
  const EmbeddedBlob* blob = project_.findEmbeddedFile(name);
  if (!blob) return;
  std::vector<uint8_t> bytes = blob->bytes();
  File file;
  // "wb" truncates an existing target, so a longer old file is fully replaced; a zero-length blob
  // still creates an empty file.
  if (!file.open(target, u"wb")) return;
  if (!bytes.empty()) file.write(bytes.data(), bytes.size());
}

void LibraryModule::writeAllEmbeddedFiles(const std::u16string& folder) const {
  // An empty folder is rejected here because joinPath would otherwise turn each target into
  // "\name". A name containing a backslash is written only if that subfolder already exists, and
  // one failed file does not stop the loop.
  if (folder.empty()) return;
  for (const auto& entry : project_.files)
    writeEmbeddedFile(entry.first, joinPath(folder, entry.first));
}

std::u16string LibraryModule::quotedFileText(const std::u16string& name) const {
  std::u16string text = u"\"";
  if (const EmbeddedBlob* blob = project_.findEmbeddedFile(name)) {
    // Each byte becomes one char16_t of the same value, with no escaping, and the text stops at
    // the first zero byte: the bytes 61 62 00 63 give "\"ab\"", and an unknown name gives "\"\"".
    for (uint8_t byte : blob->bytes()) {
      if (byte == 0) break;
      text.push_back(static_cast<char16_t>(byte));
    }
  }
  text.push_back(u'"');
  return text;
}

std::unique_ptr<LibraryModule> registerLibraryModule(ModuleRegistry& registry,
                                                     const ProjectData& project) {
  return enterBuiltinModule(registry, std::make_unique<LibraryModule>(project));
}

}  // namespace nxr
