#include "forms/form_alpha.h"

#include <algorithm>

#include "interfaces/host_messages.h"

namespace nxr {

bool applyFrameAlpha(HWND frame, int32_t value, int32_t& storedAlpha) {
  const LONG_PTR exStyle = GetWindowLongPtrW(frame, GWL_EXSTYLE);
  if (!(exStyle & WS_EX_LAYERED)) SetWindowLongPtrW(frame, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  const int32_t alpha = std::clamp(value, 0, 255);
  if (!SetLayeredWindowAttributes(frame, 0, static_cast<BYTE>(alpha), LWA_ALPHA)) return false;
  storedAlpha = alpha;
  return true;
}

bool applyHostOpacity(HWND host, int32_t value) {
  // The host reads a byte at the address: the value's low byte on this little-endian machine.
  int32_t opacity = value;
  SendMessageW(host, MHM_SET_OPACITY, 0, reinterpret_cast<LPARAM>(&opacity));
  return true;
}

int32_t hostOpacity(HWND host) {
  int32_t opacity = 0;
  if (host) SendMessageW(host, MHM_GET_OPACITY, 0, reinterpret_cast<LPARAM>(&opacity));
  return opacity;
}

}  // namespace nxr
