/*
 * Loads comctl32.dll and runs InitCommonControls on the first call, and keeps the result in a
 * function-local static, which C++ initialises exactly once even when threads call at the same
 * time.
 */
#include "support/common_controls.h"

#include "base/library.h"
#include "base/win.h"

namespace nxr {

bool initCommonControls() {
  static const bool initialised = [] {
    // Never freed: see the header.
    auto* library = new Library;
    using InitProc = void(WINAPI*)();
    const InitProc init = library->loadSystem(u"comctl32.dll")
                              ? procedureCast<InitProc>(library->entryPoint("InitCommonControls"))
                              : nullptr;
    if (!init) {
      logFailure(u"loading the common controls", lastErrorResult());
      return false;
    }
    init();
    return true;
  }();
  return initialised;
}

}  // namespace nxr
