// A form's alpha: a transparent form's goes to its host as the opacity, unclamped (the host
// keeps the low byte); any other form's frame becomes layered and takes the alpha clamped to
// 0..255. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace nxr {

// Makes the frame layered if it is not, clamps the value and applies it to the whole frame. On
// success the stored alpha becomes the clamped value; on failure it stays.
bool applyFrameAlpha(HWND frame, int32_t value, int32_t& storedAlpha);

// Hands the value to the host of a transparent form as its opacity (MHM_SET_OPACITY).
bool applyHostOpacity(HWND host, int32_t value);

// The opacity the host of a transparent form reports (MHM_GET_OPACITY); 0 without a host.
int32_t hostOpacity(HWND host);

}  // namespace nxr
