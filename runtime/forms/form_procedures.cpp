// The two window procedures of a form: the frame's (the class procedure of "NXRBRIX3WINDOW") and
// the one that replaces the movie window's, with the events they raise.
#include <windows.h>
// (the system headers below need windows.h first)
#include <shellapi.h>
#include <windowsx.h>

#include <string>
#include <vector>

#include "base/win.h"
#include "bridge/module_registry.h"
#include "bridge/script_bridge.h"
#include "forms/application_menus.h"
#include "forms/form_window.h"
#include "forms/menu_clicks.h"
#include "interfaces/host_messages.h"
#include "moviehost/movie_host.h"

namespace nxr {

namespace {

// The notification block of MHN_FLASHCALL_W: the header and the request text.
struct FlashCallNotification {
  NMHDR header;
  const wchar_t* request;
};

void debugText(const char* format, int32_t value) {
  char text[64];
  wsprintfA(text, format, static_cast<int>(value));
  OutputDebugStringA(text);
}

}  // namespace

LRESULT CALLBACK FormWindow::frameProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* form = static_cast<FormWindow*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    if (form) form->frame_ = window;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  auto* form = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->onFrameMessage(message, wParam, lParam);
}

LRESULT FormWindow::onFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = frame_;
  switch (message) {
    case WM_DESTROY:
      // The main frame takes the command thread and the plug-ins with it.
      if (index_ == 0) context_.formRegistry().shutdown();
      break;
    case WM_MOVE:
    case WM_MOVING:
      if (transparentMode && host_) {
        const RECT r = frameRect();
        SendMessageW(host_, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
      }
      raiseReposition();
      break;
    case WM_SIZING:
      raiseReposition();
      break;
    case WM_SIZE:
      if (onSize(wParam) == 1) return 1;
      break;
    case WM_GETMINMAXINFO:
      if (sizeLimits_) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = POINT{minWidth_, minHeight_};
        info->ptMaxTrackSize = POINT{maxWidth_, maxHeight_};
      }
      break;
    case WM_ACTIVATEAPP:
      raise(appChangeFocusEvent(wParam == 1));
      break;
    case WM_SETFOCUS:
      debugText("setfocus main form %d\n", index_);
      raise(focusChangedEvent(name, true));
      return 0;
    case WM_KILLFOCUS:
      debugText("killfocus main form %d\n", index_);
      onFocusLost(reinterpret_cast<HWND>(wParam), host_);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      onPaint();
      return 0;
    case WM_CLOSE:
      onClose();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE && escapeCloses_) dismiss();
      break;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) {
        onAltF4();
        return 0;
      }
      break;
    case WM_NOTIFY:
      if (LRESULT handled = onNotify(reinterpret_cast<const NMHDR*>(lParam))) return handled;
      break;
    case WM_SYSCOMMAND:
      onSysCommand(wParam);
      break;
    case WM_WINDOWPOSCHANGED:
      onWindowPosChanged();
      break;
    case WM_DROPFILES:
      onDropFiles(reinterpret_cast<HDROP>(wParam));
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == 0) onMenuCommand(LOWORD(wParam));
      break;
    case WM_INITMENU:
      if (menuBar_ && reinterpret_cast<HMENU>(wParam) == menuBar_->bar()) {
        menuBar_->rebuild();
        OutputDebugStringA("WM_INITMENU\n");
      }
      break;
    case kTrayIconMessage:
      onTrayMessage(wParam, lParam);
      break;
    case kFadeOutEndedMessage:
      // The fade worker has hidden the main form and set its closed flag.
      context_.onMainFormClosed();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A menu command: the form's own items, then the application's tray and context items with the
// id each raise a click, by this form's click mode for their menu.
void FormWindow::onMenuCommand(int32_t id) {
  if (!menuBar_) return;
  ApplicationMenus& menus = context_.applicationMenus();
  const MenuClickModes modes{mainMenuClickMode, contextClickMode_, trayClickMode_};
  dispatchMenuCommand(*this, id, menuBar_->items(), &menus.trayMenu.items(),
                      &menus.contextMenu.items(), modes);
}

// The tray icon talks to the main form only.
void FormWindow::onTrayMessage(WPARAM iconId, LPARAM mouseMessage) {
  ApplicationMenus& menus = context_.applicationMenus();
  if (menus.mainForm() == this) menus.onTrayMessage(iconId, mouseMessage);
}

void FormWindow::raiseReposition() {
  const RECT r = frameRect();
  raise(formRepositionEvent(name, r.left, r.top));
}

LRESULT FormWindow::onSize(WPARAM type) {
  if (type == SIZE_MAXIMIZED) raise(formMaximizeEvent(name, sizes()));
  if (type == SIZE_RESTORED) {
    raise(formRestoreEvent(name, sizes()));
    if (index_ == 0) raise(appRestoreEvent());
  }
  // A minimised frame has the system's icon size, which no limit applies to.
  if (sizeLimits_ && type != SIZE_MINIMIZED) {
    const RECT r = frameRect();
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    const int32_t wantedWidth = width, wantedHeight = height;
    if (width < minWidth_) {
      width = minWidth_;
    } else if (width > maxWidth_) {
      width = maxWidth_;
    }
    if (height < minHeight_) {
      height = minHeight_;
    } else if (height > maxHeight_) {
      height = maxHeight_;
    }
    if (width != wantedWidth || height != wantedHeight) {
      MoveWindow(frame_, r.left, r.top, width, height, TRUE);
      return 1;
    }
  }
  if (flags_ & form_flags::kFixedStage) {
    centreHost();
  } else if (transparentMode) {
    // A transparent form's host is a window of its own over the frame: it takes the frame's place.
    const RECT r = frameRect();
    if (host_) MoveWindow(host_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  } else {
    RECT client{};
    GetClientRect(frame_, &client);
    if (host_) MoveWindow(host_, 0, 0, client.right, client.bottom, TRUE);
  }
  raise(formResizeEvent(name, sizes()));
  return 0;
}

void FormWindow::onPaint() {
  OutputDebugStringA("WM_PAINT");
  ScopedPaint paint(frame_);
  HDC dc = paint.get();
  if ((flags_ & form_flags::kFixedStage) && created_) {
    RECT client{};
    GetClientRect(frame_, &client);
    ScopedGdiObject brush(CreateSolidBrush(stageFillColour_));
    ScopedSelectObject selected(dc, brush.get());
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
  }
  HBITMAP shape = shape_.bitmap();
  if ((flags_ & form_flags::kShaped) && ready_ && shape) {
    BITMAP size{};
    GetObjectW(shape, sizeof(size), &size);
    ScopedMemoryDc source(CreateCompatibleDC(dc));
    ScopedSelectObject selected(source.get(), shape);
    BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source.get(), 0, 0, SRCCOPY);
  }
}

// Alt+F4 in the frame or the movie: the exit request when the form has an exit handler, else a
// close when the form allows it.
void FormWindow::onAltF4() {
  if (exitHandler_) {
    raise(appExitEvent());
  } else if (altF4Closes_) {
    close();
  }
}

void FormWindow::onClose() {
  if (!exitHandler_) {
    dismiss();
    return;
  }
  if (index_ == 0) {
    raise(appExitEvent());
  } else {
    HrBlock stop{E_FAIL};
    sendHost(0x1504, stop);
  }
  raise(formCloseEvent());
}

void FormWindow::onSysCommand(WPARAM command) {
  if (command == SC_MINIMIZE) {
    context_.minimizeApplication(index_);
  } else if (command == SC_MAXIMIZE) {
    raise(formMaximizeEvent(name, sizes()));
  } else if (command == SC_RESTORE) {
    raise(formRestoreEvent(name, sizes()));
    if (index_ == 0) raise(appRestoreEvent());
  }
}

void FormWindow::onWindowPosChanged() {
  const RECT r = frameRect();
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  if (r.left <= area.left) raise(edgeHitEvent(ScreenEdge::left));
  if (r.right >= area.right) raise(edgeHitEvent(ScreenEdge::right));
  if (r.top <= area.top) raise(edgeHitEvent(ScreenEdge::top));
  if (r.bottom >= area.bottom) raise(edgeHitEvent(ScreenEdge::bottom));
}

void FormWindow::onDropFiles(HDROP drop) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::u16string> paths;
  paths.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    // Each path at its full length: a fixed buffer would cut a long one into a wrong path.
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
    paths.push_back(fromWide(path.c_str(), got <= length ? got : length));
  }
  raise(dragDropEvent(paths));
  DragFinish(drop);
}

LRESULT FormWindow::onNotify(const NMHDR* header) {
  if (!header || !host_ || header->hwndFrom != host_ || header->code != MHN_FLASHCALL_W) return 0;
  const auto* call = reinterpret_cast<const FlashCallNotification*>(header);
  const std::u16string answer = context_.formBridge().handleInvoke(fromWide(call->request));
  const std::u16string reply = u"<string>" + answer + u"</string>";
  // The call may have closed this form and destroyed its host.
  if (host_ && header->hwndFrom == host_) setReturnValue(host_, asWcstr(reply));
  return 1;
}

void FormWindow::onFocusLost(HWND gaining, HWND own) {
  if (gaining && (gaining == own || gaining == getControlWindow(host_))) return;
  raise(focusChangedEvent(name, false));
}

// --- movie window -------------------------------------------------------------------------

LRESULT CALLBACK FormWindow::movieWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
  FormWindow* form = formOfMovieWindow(window);
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->onMovieMessage(window, message, wParam, lParam);
}

LRESULT FormWindow::passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(savedMovieProcedure_, window, message, wParam, lParam);
}

LRESULT FormWindow::onMovieMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOVE:
      OutputDebugStringA("subclass wm_move\n");
      if (transparentMode && host_) {
        const RECT r = frameRect();
        MoveWindow(host_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      }
      break;
    case WM_SETFOCUS:
      debugText("setfocus child form %d\n", index_);
      return 0;
    case WM_KILLFOCUS:
      debugText("killfocus child form %d\n", index_);
      onFocusLost(reinterpret_cast<HWND>(wParam), frame_);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      if (screensaverKeyCheck()) return 0;
      if (wParam == VK_ESCAPE && escapeCloses_) {
        dismiss();
        // A closed form may have taken its movie window with it.
        if (!IsWindow(window)) return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) {
        onAltF4();
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (screensaverMouseCheck(lParam, true)) return 0;
      if (dragging_ && dragEnabled_) {
        const RECT r = frameRect();
        MoveWindow(frame_, r.left + GET_X_LPARAM(lParam) - dragX0_,
                   r.top + GET_Y_LPARAM(lParam) - dragY0_, r.right - r.left, r.bottom - r.top,
                   TRUE);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      // A right release outside drag mode shows the context menu first.
      if (message == WM_RBUTTONUP && buttonModes_[2] != kDrag) showContextMenuAt(lParam);
      bool consumed = false;
      if (onMouseButton(window, message, lParam, &consumed) && consumed) return 0;
      break;
    }
    default:
      break;
  }
  return passOn(window, message, wParam, lParam);
}

void FormWindow::showContextMenuAt(LPARAM position) {
  // The release's position in the movie window, moved by the host's screen position.
  RECT host{};
  GetWindowRect(host_, &host);
  const POINT point{GET_X_LPARAM(position) + host.left, GET_Y_LPARAM(position) + host.top};
  context_.applicationMenus().showContextMenu(point);
}

void FormWindow::startDrag(HWND window, LPARAM lParam) {
  dragX0_ = GET_X_LPARAM(lParam);
  dragY0_ = GET_Y_LPARAM(lParam);
  dragging_ = true;
  // The movie window holds the capture, so that its moves keep reaching this procedure while
  // the frame moves under the pointer.
  SetCapture(window);
}

void FormWindow::endDrag() {
  if (dragging_ && GetCapture() == movieWindow_) ReleaseCapture();
  dragging_ = false;
}

bool FormWindow::onMouseButton(HWND window, UINT message, LPARAM lParam, bool* consumed) {
  const bool down =
      message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN;
  const int button = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? 0
                     : (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) ? 1
                                                                              : 2;
  switch (buttonModes_[button]) {
    case kIgnore: {
      static const char* const kNames[3][2] = {{"WM_LBUTTONUP\n", "WM_LBUTTONDOWN\n"},
                                               {"WM_MBUTTONUP\n", "WM_MBUTTONDOWN\n"},
                                               {"WM_RBUTTONUP\n", "WM_RBUTTONDOWN\n"}};
      OutputDebugStringA(kNames[button][down ? 1 : 0]);
      // A right release reaches the movie as in send mode.
      *consumed = !(button == 2 && !down);
      return true;
    }
    case kDrag:
      if (down) {
        if (!dragEnabled_) enableDrag();
        if (dragOnLeftPress_) startDrag(window, lParam);
      } else {
        if (dragEnabled_) disableDrag();
        endDrag();
      }
      *consumed = true;
      return true;
    default:  // send
      if (button == 0) {
        if (down) {
          if (screensaverMouseCheck(lParam, false)) {
            *consumed = true;
            return true;
          }
          if (dragOnLeftPress_) startDrag(window, lParam);
        } else if (dragging_) {
          endDrag();
        }
      }
      *consumed = false;
      return true;
  }
}

bool FormWindow::screensaverMouseCheck(LPARAM lParam, bool isMove) {
  if (!context_.formScreensaverMode() || !mouseMoveExits_) return false;
  const POINT position{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (isMove) {
    // The first position only marks where the pointer rests; moving away from it ends the run.
    if (!firstMousePositionKnown_) {
      firstMousePosition_ = position;
      firstMousePositionKnown_ = true;
      return false;
    }
    if (position.x == firstMousePosition_.x && position.y == firstMousePosition_.y) return false;
  }
  context_.endScreensaver();
  return true;
}

bool FormWindow::screensaverKeyCheck() {
  if (!context_.formScreensaverMode() || !keyPressExits_) return false;
  context_.endScreensaver();
  return true;
}

}  // namespace nxr
