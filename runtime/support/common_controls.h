// The common controls library, loaded when something first needs it. Windows only.
#pragma once

namespace nxr {

// Loads comctl32.dll from the system folder and runs InitCommonControls, once per process;
// later calls only report the first call's result. The library stays loaded until the
// process ends: windows of its classes may live until then.
bool initCommonControls();

}  // namespace nxr
