// A form: one top-level frame of the class "NXRBRIX3WINDOW" with a movie host inside it (or, for
// a transparent form, over it), the window procedures that turn its happenings into script
// events, and every form operation the bridge, the modules and the plug-ins call.
#pragma once

#include <windows.h>
// (the system headers below need windows.h first)
#include <objidl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/form_interface.h"
#include "format/payload/project_data.h"
#include "forms/fade_run.h"
#include "forms/fade_worker.h"
#include "forms/form_context.h"
#include "forms/form_layout.h"
#include "forms/menu_model_win.h"
#include "forms/shape_region.h"

namespace nxr {

// The name of the frame window class of every form and of the hidden owner window.
inline constexpr char16_t kFormFrameClass[] = u"NXRBRIX3WINDOW";

// Posted to the main frame by its fade worker when the fade-out has ended, so that the main thread
// reports the form closed and the application's message loop wakes up to see it.
inline constexpr UINT kFadeOutEndedMessage = WM_APP + 0x101;

// Registers the frame window class with the form window procedure; icon 107 of the executable.
// Its result is not needed: a class registered before stays usable.
ATOM registerFormWindowClass(HINSTANCE instance);

class FormWindow final : public FormInterface, private FadeClient {
 public:
  // Sets every field to its initial value and registers the form's resource handler with the
  // context's loader; creates no window.
  FormWindow(FormContext& context, int32_t index, HWND owner, HINSTANCE instance);
  ~FormWindow();
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  // Creates the frame and the host, subclasses the movie window, sets the title and loads the
  // movie; false when any of it fails (the windows made so far stay until destruction).
  bool createFormWindow(HINSTANCE instance, const FormRecord& record,
                        const std::u16string& workFolder);
  // A close request or the Esc key: the main form closes, any other form is hidden.
  void dismiss();

  // Read by the application's message loop and the full-screen switch; the fade worker sets the
  // closed flag from its own thread.
  std::atomic<bool> closedFlag{false};
  uint32_t savedStyle = 0;

  HWND frame() const { return frame_; }
  HWND host() const { return host_; }
  HWND movieWindow() const { return movieWindow_; }
  uint32_t flags() const { return flags_; }
  bool ready() const { return ready_; }
  // The form's menu bar; null before the frame exists.
  MenuBar* menuBar() { return menuBar_ ? &*menuBar_ : nullptr; }
  HBITMAP shapeBitmap() const { return shape_.bitmap(); }
  // Applies an alpha to the form: a transparent form's host takes it unclamped as its opacity;
  // any other frame becomes layered and takes it clamped (stored only when applied).
  bool applyAlpha(int32_t value);
  bool exitHandlerEnabled() const { return exitHandler_; }
  bool mouseMoveExits() const { return mouseMoveExits_; }
  bool keyPressExits() const { return keyPressExits_; }

  // The form operations, in slot order.
  void NXR_CALL destroy() override;
  int32_t NXR_CALL getIndex() override { return index_; }
  sdk::WindowHandle NXR_CALL getWindow() override { return frame_; }
  sdk::InstanceHandle NXR_CALL getInstance() override { return instance_; }
  sdk::WindowHandle NXR_CALL getHostWindow() override { return host_; }
  bool NXR_CALL isTopmost() override;
  const char16_t* NXR_CALL getTitleText(int32_t* length) override;
  void NXR_CALL setShapeFromFileAt(const char16_t* path, const char16_t* x,
                                   const char16_t* y) override;
  void NXR_CALL callMovieFunction(const char16_t* name, const char16_t* argumentText,
                                  const char16_t* separator) override;
  void NXR_CALL callMovieFunction2(const char16_t* name, const char16_t* argumentText,
                                   const char16_t* separator) override;
  void NXR_CALL setSizeLimits(const char16_t* maxWidth, const char16_t* maxHeight,
                              const char16_t* minWidth, const char16_t* minHeight) override;
  void NXR_CALL disableDragDrop() override;
  void NXR_CALL enableDragDrop() override;
  void NXR_CALL gotoFrame(const char16_t* frame) override;
  void NXR_CALL gotoLabel(const char16_t* label) override;
  void NXR_CALL hide() override;
  void NXR_CALL removeShape() override;
  void NXR_CALL showTitleBar(const char16_t* show) override;
  void NXR_CALL maximize() override;
  void NXR_CALL minimize() override;
  void NXR_CALL restore() override;
  void NXR_CALL setFocus() override;
  void NXR_CALL setStatusText(const char16_t* text) override;
  void NXR_CALL shake(const char16_t* count) override;
  void NXR_CALL show() override;
  void NXR_CALL unused25(const char16_t*) override {}
  void NXR_CALL unused26(const char16_t*) override {}
  void NXR_CALL setShapeFromFile(const char16_t* path) override;
  const char16_t* NXR_CALL runModal(int32_t* length) override;
  void NXR_CALL showStatusBar() override;
  void NXR_CALL enableDrag() override;
  void NXR_CALL disableDrag() override;
  int32_t NXR_CALL getAlpha() override;
  void NXR_CALL setAlpha(const char16_t* alpha) override;
  void NXR_CALL setBaseUrl(const char16_t* url) override;
  void NXR_CALL setBgColor(const char16_t* color) override;
  int32_t NXR_CALL getHeight() override;
  void NXR_CALL setHeight(const char16_t* height) override;
  bool NXR_CALL isCreated() override { return false; }
  void NXR_CALL setTitle(const char16_t* title) override;
  void NXR_CALL setTitleUnicode(const char16_t* title) override;
  const char16_t* NXR_CALL getTitle(int32_t* length) override;
  bool NXR_CALL isVisible() override;
  void NXR_CALL setVisible(const char16_t* visible) override;
  int32_t NXR_CALL getWidth() override;
  void NXR_CALL setWidth(const char16_t* width) override;
  const char16_t* NXR_CALL getWindowState(int32_t* length) override;
  int32_t NXR_CALL getX() override;
  void NXR_CALL setX(const char16_t* x) override;
  int32_t NXR_CALL getY() override;
  void NXR_CALL setY(const char16_t* y) override;
  void NXR_CALL showMaxButton(bool on) override;
  void NXR_CALL showMinButton(bool on) override;
  void NXR_CALL showSysButton(bool on) override;
  void NXR_CALL close() override;
  void NXR_CALL setStyle(const char16_t* styleName) override;
  void NXR_CALL unused56(const char16_t*) override {}
  void NXR_CALL setLeftMouseMode(const char16_t* mode) override;
  void NXR_CALL setMiddleMouseMode(const char16_t* mode) override;
  void NXR_CALL setRightMouseMode(const char16_t* mode) override;
  void NXR_CALL setVariable(const char16_t* name, const char16_t* value) override;
  bool NXR_CALL setScaleMode(int32_t mode) override;
  bool NXR_CALL setAlignMode(int32_t mode) override;
  const char16_t* NXR_CALL getVariable(const char16_t* name, int32_t* length) override;
  bool NXR_CALL loadMovie(int32_t layer, const char16_t* url) override;
  bool NXR_CALL setBaseUrlChecked(const char16_t* url) override;
  bool NXR_CALL setVariableChecked(const char16_t* name, const char16_t* value) override;
  void NXR_CALL enableExitHandler() override { exitHandler_ = true; }
  void NXR_CALL addMenuSeparator(const char16_t* menu) override;
  void NXR_CALL addMenu(const char16_t* menu) override;
  void NXR_CALL addMenuItem(const char16_t* menu, const char16_t* item) override;
  void NXR_CALL checkMenuItem(const char16_t* menu, const char16_t* item, bool on) override;
  void NXR_CALL enableMenuItem(const char16_t* menu, const char16_t* item, bool on) override;
  void NXR_CALL showMenuItem(const char16_t* menu, const char16_t* item, bool on) override;
  void NXR_CALL removeMenu(const char16_t* menu) override;
  void NXR_CALL removeMenuItem(const char16_t* menu, const char16_t* item) override;
  void NXR_CALL setMenuClickMode(const char16_t* mode) override;
  void NXR_CALL hideTrayIcon() override;
  void NXR_CALL addTraySeparator() override;
  void NXR_CALL addTrayItem(const char16_t* item) override;
  void NXR_CALL checkTrayItem(const char16_t* item, bool on) override;
  void NXR_CALL enableTrayItem(const char16_t* item, bool on) override;
  void NXR_CALL showTrayItem(const char16_t* item, bool on) override;
  void NXR_CALL removeTrayItem(const char16_t* item) override;
  void NXR_CALL setTrayIcon(const char16_t* iconPath) override;
  void NXR_CALL showBalloon(const char16_t* title, const char16_t* message, const char16_t* icon,
                            int32_t timeout, const char16_t* callbackName) override;
  void NXR_CALL showTrayIcon() override;
  void NXR_CALL setTrayClickMode(const char16_t* mode) override;
  void NXR_CALL setTrayTip(const char16_t* tip) override;
  void NXR_CALL disableContextMenu() override;
  void NXR_CALL enableContextMenu() override;
  void NXR_CALL addContextSeparator() override;
  void NXR_CALL addContextItem(const char16_t* item) override;
  void NXR_CALL checkContextItem(const char16_t* item, bool on) override;
  void NXR_CALL enableContextItem(const char16_t* item, bool on) override;
  void NXR_CALL showContextItem(const char16_t* item, bool on) override;
  void NXR_CALL removeContextItem(const char16_t* item) override;
  void NXR_CALL setContextClickMode(const char16_t* mode) override;
  const char16_t* NXR_CALL getAppTrayMode(int32_t* length) override;
  void NXR_CALL setAppTrayMode(const char16_t* mode) override;
  const char16_t* NXR_CALL getAppContextMode(int32_t* length) override;
  void NXR_CALL setAppContextMode(const char16_t* mode) override;
  void NXR_CALL setMouseMoveExits(bool on) override { mouseMoveExits_ = on; }
  void NXR_CALL setKeyPressExits(bool on) override { keyPressExits_ = on; }
  bool NXR_CALL sendInvokeRequest(const char16_t* request) override;
  bool NXR_CALL setCallVariable(const char16_t* name, const char16_t* argumentText) override;

  // The window procedures (form_procedures.cpp).
  static LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK movieWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
  // The form whose movie window this is, or null.
  static FormWindow* formOfMovieWindow(HWND window);

 private:
  enum ButtonMode : int32_t { kSend = 0, kIgnore = 1, kDrag = 2 };

  bool createNormalWindows(HINSTANCE instance, const FormRecord& record, HWND parent);
  bool createTransparentWindows(HINSTANCE instance, const FormRecord& record, HWND parent);
  bool loadFormMovie(const FormRecord& record, const std::u16string& workFolder);
  bool loadOlderMovie(const FormRecord& record, const std::u16string& workFolder, int version);
  void subclassMovieWindow();
  void unsubclassMovieWindow();
  void centreHost();
  void moveFrame(int32_t x, int32_t y, int32_t width, int32_t height);
  RECT frameRect() const;
  void updateStyleBit(uint32_t bit, bool on);
  // Sends a control message with its block to the host; the block's result, E_FAIL without host.
  template <typename Block>
  HRESULT sendHost(UINT message, Block& block) const {
    block.hr = E_FAIL;
    if (host_) SendMessageW(host_, message, 0, reinterpret_cast<LPARAM>(&block));
    return block.hr;
  }
  FormSize sizes() const;
  void raise(const FormEvent& event) { raiseEvent(event); }
  static HRESULT WINAPI loadExternalResource(const wchar_t* url, IStream** stream,
                                             ControlLoader* loader, void* user);

  // Frame procedure handlers.
  LRESULT onFrameMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onSize(WPARAM type);
  void onPaint();
  void onClose();
  void onAltF4();
  void onSysCommand(WPARAM command);
  void onWindowPosChanged();
  void onDropFiles(HDROP drop);
  LRESULT onNotify(const NMHDR* header);
  void onFocusLost(HWND gaining, HWND own);
  void raiseReposition();
  void onMenuCommand(int32_t id);
  void onTrayMessage(WPARAM iconId, LPARAM mouseMessage);
  void showContextMenuAt(LPARAM position);
  bool createShape(const FormRecord& record);
  void setShape(const char16_t* path, int32_t x, int32_t y);

  // The fade worker's side (called on its thread).
  bool fadeReady() override { return ready_; }
  bool fadeOutRequested() override { return fadeOutRequested_; }
  bool applyFadeAlpha(int32_t alpha) override { return applyAlpha(alpha); }
  void hideForFadeOut() override;
  void fadeOutFinished() override;

  // Movie-window procedure handlers.
  LRESULT onMovieMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool onMouseButton(HWND window, UINT message, LPARAM lParam, bool* consumed);
  void startDrag(HWND window, LPARAM lParam);
  void endDrag();
  bool screensaverMouseCheck(LPARAM lParam, bool isMove);
  bool screensaverKeyCheck();
  LRESULT passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  FormContext& context_;
  int32_t index_;
  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  HWND movieWindow_ = nullptr;
  HINSTANCE instance_;
  HWND owner_;
  HWND embeddingParent_ = nullptr;
  uint32_t flags_ = 0;
  bool fadeIn_ = false;
  bool fadeOut_ = false;
  int32_t fadeStep_ = 0;
  int32_t targetAlpha_ = 255;
  std::atomic<bool> ready_{false};
  std::atomic<bool> fadeOutRequested_{false};
  // Started before the windows; stopping it ends every form's fades.
  std::unique_ptr<FadeWorker> fadeWorker_;
  std::optional<MenuBar> menuBar_;
  FormShape shape_;
  bool statusBarCreated_ = false;
  HWND statusBar_ = nullptr;
  bool sizeLimits_ = false;
  int32_t minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
  WNDPROC savedMovieProcedure_ = nullptr;
  bool dragEnabled_ = false;
  bool dragOnLeftPress_ = false;
  bool dragging_ = false;
  int32_t dragX0_ = 0, dragY0_ = 0;
  bool exitHandler_ = false;
  std::u16string contextClickMode_ = u"function";
  std::u16string trayClickMode_ = u"function";
  int32_t buttonModes_[3] = {kSend, kSend, kSend};  // left, middle, right
  int32_t leftMouseModeValue_ = 0;
  bool mouseMoveExits_ = true;
  bool keyPressExits_ = false;
  bool firstMousePositionKnown_ = false;
  POINT firstMousePosition_{};
  int32_t stageWidth_ = 0, stageHeight_ = 0;
  COLORREF stageFillColour_ = 0;
  bool created_ = false;
  std::u16string title_;
  std::atomic<int32_t> alpha_{255};
  bool escapeCloses_ = false;
  bool altF4Closes_ = false;
  int32_t resourceHandlerId_ = 0;
  // Texts handed out by the operations that return one, valid until the next call.
  std::u16string titleOut_, stateOut_, variableOut_, modalOut_, modeOut_;
};

}  // namespace nxr
