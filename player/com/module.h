// Process-wide state of the DLL: its module handle, the count of live objects and locks that
// DllCanUnloadNow reports, and the ids of its resources.
#pragma once

#include <windows.h>

namespace nxr::player {

HINSTANCE moduleHandle();
void objectCreated();
void objectDestroyed();
void lockModule(bool lock);
bool moduleInUse();

// Counts its owner as a live object of the module for as long as it exists; as the owner's first
// member it goes last, after everything else of the owner.
class ModuleReference {
 public:
  ModuleReference() { objectCreated(); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
  ~ModuleReference() { objectDestroyed(); }
};

// The resource ids of the control's own cursor and context menu.
inline constexpr int kStageCursorId = 101;
inline constexpr int kContextMenuId = 102;
inline constexpr int kMenuPlayId = 1001;
inline constexpr int kMenuRewindId = 1002;

}  // namespace nxr::player
