// The player control as COM sees it: one object with the automation interface, the OLE control
// interfaces a container uses to site, activate and draw it, the event connection point and the
// private test interface. The object is glue: each concern is a member that owns it (settings,
// the movies and their transfers, the playhead, events, the call log, the owner thread's window,
// the stage window, the site).
#pragma once

#include <ocidl.h>
#include <olectl.h>
#include <oleidl.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/win.h"
#include "call_log.h"
#include "events.h"
#include "interfaces/player_test_interface.h"
#include "interfaces/shockwave_flash.h"
#include "module.h"
#include "movie_loading.h"
#include "movie_script.h"
#include "owner_window.h"
#include "player/control_properties.h"
#include "player/movie_levels.h"
#include "player/output/stage_drawing.h"
#include "player/playhead.h"
#include "stage_window.h"

namespace nxr::player {

// Runs the body of a COM method that allocates; running out of memory answers E_OUTOFMEMORY
// instead of throwing through the interface.
template <typename Body>
HRESULT guarded(Body body) noexcept {
  try {
    // The body returns its own HRESULT, so a lambda keeps its error codes; only an allocation
    // failure becomes E_OUTOFMEMORY.
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// create() hands out the object with one reference. Every pointer QueryInterface returns is a
// static_cast of this same object, so all interfaces share refs_. The private bases are the
// callback interfaces through which the load channel, the movie script, the owner window and the
// stage window call back into the control.
class FlashControl final : public IShockwaveFlash,
                           public IOleObject,
                           public IOleInPlaceObjectWindowless,
                           public IOleInPlaceActiveObject,
                           public IViewObjectEx,
                           public IObjectWithSite,
                           public IConnectionPointContainer,
                           public IPersistStreamInit,
                           public IPersistPropertyBag,
                           public IPlayerTest,
                           private LoadTarget,
                           private MovieScript::Client,
                           private OwnerWindow::Client,
                           private StageWindow::Client {
 public:
  // A new control with one reference, or nullptr when memory runs out.
  static FlashControl* create();
  // Copying is deleted because the members hold this object as their client and COM identity rests
  // on the single refs_.
  FlashControl(const FlashControl&) = delete;
  FlashControl& operator=(const FlashControl&) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  // Uses InterlockedIncrement because transfers on other threads also take references; it returns
  // the new count.
  STDMETHODIMP_(ULONG) AddRef() override;
  // At zero, going_ is exchanged to 1 so that only one caller tears down. Release closes the
  // channel, then deletes the object at once on the owner thread or when posting fails; otherwise
  // the owner window calls destroyOnOwnerThread later. It returns the decremented count.
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch (dispatch.cpp)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // IShockwaveFlash (automation.cpp)
  STDMETHODIMP get_ReadyState(long* state) override;
  STDMETHODIMP get_TotalFrames(long* frames) override;
  STDMETHODIMP get_Playing(VARIANT_BOOL* playing) override;
  STDMETHODIMP put_Playing(VARIANT_BOOL playing) override;
  STDMETHODIMP get_Quality(int* quality) override;
  STDMETHODIMP put_Quality(int quality) override;
  STDMETHODIMP get_ScaleMode(int* mode) override;
  STDMETHODIMP put_ScaleMode(int mode) override;
  STDMETHODIMP get_AlignMode(int* mode) override;
  STDMETHODIMP put_AlignMode(int mode) override;
  STDMETHODIMP get_BackgroundColor(long* color) override;
  STDMETHODIMP put_BackgroundColor(long color) override;
  STDMETHODIMP get_Loop(VARIANT_BOOL* loop) override;
  STDMETHODIMP put_Loop(VARIANT_BOOL loop) override;
  STDMETHODIMP get_Movie(BSTR* url) override;
  STDMETHODIMP put_Movie(BSTR url) override;
  STDMETHODIMP get_FrameNum(long* frame) override;
  STDMETHODIMP put_FrameNum(long frame) override;
  STDMETHODIMP SetZoomRect(long left, long top, long right, long bottom) override;
  STDMETHODIMP Zoom(int factor) override;
  STDMETHODIMP Pan(long x, long y, int mode) override;
  STDMETHODIMP Play() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Back() override;
  STDMETHODIMP Forward() override;
  STDMETHODIMP Rewind() override;
  STDMETHODIMP StopPlay() override;
  STDMETHODIMP GotoFrame(long frame) override;
  STDMETHODIMP CurrentFrame(long* frame) override;
  STDMETHODIMP IsPlaying(VARIANT_BOOL* playing) override;
  STDMETHODIMP PercentLoaded(long* percent) override;
  STDMETHODIMP FrameLoaded(long frame, VARIANT_BOOL* loaded) override;
  STDMETHODIMP FlashVersion(long* version) override;
  STDMETHODIMP get_WMode(BSTR* mode) override;
  STDMETHODIMP put_WMode(BSTR mode) override;
  STDMETHODIMP get_SAlign(BSTR* align) override;
  STDMETHODIMP put_SAlign(BSTR align) override;
  STDMETHODIMP get_Menu(VARIANT_BOOL* menu) override;
  STDMETHODIMP put_Menu(VARIANT_BOOL menu) override;
  STDMETHODIMP get_Base(BSTR* base) override;
  STDMETHODIMP put_Base(BSTR base) override;
  STDMETHODIMP get_Scale(BSTR* scale) override;
  STDMETHODIMP put_Scale(BSTR scale) override;
  STDMETHODIMP get_DeviceFont(VARIANT_BOOL* deviceFont) override;
  STDMETHODIMP put_DeviceFont(VARIANT_BOOL deviceFont) override;
  STDMETHODIMP get_EmbedMovie(VARIANT_BOOL* embed) override;
  STDMETHODIMP put_EmbedMovie(VARIANT_BOOL embed) override;
  STDMETHODIMP get_BGColor(BSTR* color) override;
  STDMETHODIMP put_BGColor(BSTR color) override;
  STDMETHODIMP get_Quality2(BSTR* quality) override;
  STDMETHODIMP put_Quality2(BSTR quality) override;
  STDMETHODIMP LoadMovie(int layer, BSTR url) override;
  STDMETHODIMP TGotoFrame(BSTR target, long frame) override;
  STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override;
  STDMETHODIMP TCurrentFrame(BSTR target, long* frame) override;
  STDMETHODIMP TCurrentLabel(BSTR target, BSTR* label) override;
  STDMETHODIMP TPlay(BSTR target) override;
  STDMETHODIMP TStopPlay(BSTR target) override;
  STDMETHODIMP SetVariable(BSTR name, BSTR value) override;
  STDMETHODIMP GetVariable(BSTR name, BSTR* value) override;
  STDMETHODIMP TSetProperty(BSTR target, int property, BSTR value) override;
  STDMETHODIMP TGetProperty(BSTR target, int property, BSTR* value) override;
  STDMETHODIMP TCallFrame(BSTR target, int frame) override;
  STDMETHODIMP TCallLabel(BSTR target, BSTR label) override;
  STDMETHODIMP TSetPropertyNum(BSTR target, int property, double value) override;
  STDMETHODIMP TGetPropertyNum(BSTR target, int property, double* value) override;
  STDMETHODIMP TGetPropertyAsNumber(BSTR target, int property, double* value) override;
  STDMETHODIMP get_SWRemote(BSTR* value) override;
  STDMETHODIMP put_SWRemote(BSTR value) override;
  STDMETHODIMP get_FlashVars(BSTR* value) override;
  STDMETHODIMP put_FlashVars(BSTR value) override;
  STDMETHODIMP get_AllowScriptAccess(BSTR* value) override;
  STDMETHODIMP put_AllowScriptAccess(BSTR value) override;
  STDMETHODIMP get_MovieData(BSTR* value) override;
  STDMETHODIMP put_MovieData(BSTR value) override;
  STDMETHODIMP get_InlineData(IUnknown** value) override;
  STDMETHODIMP put_InlineData(IUnknown* value) override;
  STDMETHODIMP get_SeamlessTabbing(VARIANT_BOOL* value) override;
  STDMETHODIMP put_SeamlessTabbing(VARIANT_BOOL value) override;
  STDMETHODIMP EnforceLocalSecurity() override;
  STDMETHODIMP get_Profile(VARIANT_BOOL* value) override;
  STDMETHODIMP put_Profile(VARIANT_BOOL value) override;
  STDMETHODIMP get_ProfileAddress(BSTR* value) override;
  STDMETHODIMP put_ProfileAddress(BSTR value) override;
  STDMETHODIMP get_ProfilePort(long* value) override;
  STDMETHODIMP put_ProfilePort(long value) override;
  STDMETHODIMP CallFunction(BSTR request, BSTR* response) override;
  STDMETHODIMP SetReturnValue(BSTR value) override;
  STDMETHODIMP DisableLocalSecurity() override;
  STDMETHODIMP get_AllowNetworking(BSTR* value) override;
  STDMETHODIMP put_AllowNetworking(BSTR value) override;
  STDMETHODIMP get_AllowFullScreen(BSTR* value) override;
  STDMETHODIMP put_AllowFullScreen(BSTR value) override;

  // IOleObject (ole_object.cpp)
  STDMETHODIMP SetClientSite(IOleClientSite* site) override;
  STDMETHODIMP GetClientSite(IOleClientSite** site) override;
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  STDMETHODIMP Close(DWORD saveOption) override;
  STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
  STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                      LPCRECT position) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
  STDMETHODIMP Update() override;
  STDMETHODIMP IsUpToDate() override;
  STDMETHODIMP GetUserClassID(CLSID* clsid) override;
  STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
  STDMETHODIMP Unadvise(DWORD connection) override;
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, IOleInPlaceObject, IOleInPlaceObjectWindowless (in_place.cpp)
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override;
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
  STDMETHODIMP ReactivateAndUndo() override;
  STDMETHODIMP OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  STDMETHODIMP GetDropTarget(IDropTarget** target) override;

  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;

  // IViewObject, IViewObject2, IViewObjectEx
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                    HDC targetDc, HDC drawDc, LPCRECTL bounds, LPCRECTL windowBounds,
                    BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR), ULONG_PTR contArg) override;
  STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device,
                           HDC targetDc, LOGPALETTE** colors) override;
  STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
  STDMETHODIMP Unfreeze(DWORD freeze) override;
  STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
  STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
  STDMETHODIMP GetViewStatus(DWORD* status) override;
  STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG closeHint,
                             DWORD* hit) override;
  STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG closeHint,
                            DWORD* hit) override;
  STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDc,
                                DVEXTENTINFO* info, LPSIZEL size) override;

  // IObjectWithSite (ole_object.cpp)
  STDMETHODIMP SetSite(IUnknown* site) override;
  STDMETHODIMP GetSite(REFIID iid, void** site) override;

  // IConnectionPointContainer (control.cpp)
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  // Only kDiidShockwaveFlashEvents has a point. The point handed out is the member events_, so the
  // reference it carries is taken on the control itself.
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IPersist, IPersistStreamInit, IPersistPropertyBag (ole_object.cpp)
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPSTREAM stream) override;
  STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
  STDMETHODIMP InitNew() override;
  STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
  STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

  // IPlayerTest (test_interface.cpp)
  STDMETHODIMP RaiseFlashCall(BSTR request, BSTR* reply) override;
  STDMETHODIMP RaiseFSCommand(BSTR command, BSTR args) override;
  STDMETHODIMP RaiseProgress(long percentDone) override;
  STDMETHODIMP RaiseReadyStateChange(long newState) override;
  STDMETHODIMP SetReportedVersion(long version) override;
  STDMETHODIMP SetCallFunctionAnswer(BSTR answer) override;
  STDMETHODIMP GetCallCount(long* count) override;
  STDMETHODIMP GetCall(long index, BSTR* text) override;
  STDMETHODIMP ClearCallLog() override;
  STDMETHODIMP GetMovieInfo(PlayerMovieInfo* info) override;
  STDMETHODIMP LoadLibraryThroughImports(const char* name, HMODULE* module) override;
  STDMETHODIMP GetModuleHandleThroughImports(const char* name, HMODULE* module) override;
  STDMETHODIMP FetchResource(BSTR url) override;
  STDMETHODIMP GetFetchedResource(long* state, BSTR* bytes) override;
  STDMETHODIMP SetMenuPopups(BOOL enabled) override;
  STDMETHODIMP PaintThroughSite(DWORD flags) override;
  STDMETHODIMP SetAcceleratorKey(UINT virtualKey) override;

 private:
  // Private, so objects come only from create(), which turns an allocation failure into nullptr;
  // the constructor makes channel_ with this object as its LoadTarget.
  FlashControl();
  // Reached only from Release or destroyOnOwnerThread. It closes the channel and destroys the
  // stage window in its body, before any member is destroyed.
  ~FlashControl();

  // What the control holds of its container while it is sited and active.
  struct Site {
    ComPtr<IOleClientSite> client;
    ComPtr<IUnknown> site;  // IObjectWithSite
    ComPtr<IOleInPlaceSite> inPlace;
    ComPtr<IOleInPlaceSiteWindowless> windowless;  // set while windowless active
    ComPtr<IAdviseSink> viewSink;
    DWORD viewAspects = 0, viewFlags = 0;
    SIZEL extent{};  // HIMETRIC
    RECT position{};
    bool inPlaceActive = false;
    bool uiActive = false;
    bool mouseCaptured = false;
  };

  // A reference unless the object is already going (a transfer on another thread or a queued
  // task may ask while the last reference goes).
  bool tryAddRef();

  // LoadTarget: transfers report here, on any thread; slot is a level or kFetchSlot.
  void onLoadData(int slot, uint32_t generation, const uint8_t* data, size_t size) override;
  // Runs on the transfer's thread. Only when levels_.finish accepts this generation is completion
  // posted to the owner thread, and there movieCompleted runs only if the generation is still the
  // current movie.
  void onLoadDone(int slot, uint32_t generation, HRESULT result) override;
  // Takes a reference only while the control is not going; each success is paired with
  // releaseAcquired, which is a plain Release.
  bool tryAcquire() override;
  void releaseAcquired() override;
  // MovieScript::Client
  void scriptFsCommand(const std::u16string& command, const std::u16string& args) override;
  // Fires FlashCall synchronously and returns what the container left in returnValue_ during the
  // event, or an empty text if it set nothing. The outer pending value is saved before the event
  // and put back after it, so nested calls keep their replies apart.
  std::u16string scriptFlashCall(const std::u16string& request) override;
  // OwnerWindow::Client
  void onFrameTimer() override;
  // When tryAddRef fails, the queue is discarded with dropQueued instead of being run; otherwise
  // the tasks run under a reference of their own.
  void onQueuedWork() override;
  // Reached when Release posted the destruction from another thread; the object is deleted on the
  // thread that owns its windows.
  void destroyOnOwnerThread() override;
  // StageWindow::Client (in_place.cpp)
  LRESULT onStageMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;

  template <typename... Args>
  void logCall(const char* name, const Args&... args) noexcept {
    // record swallows bad_alloc, so any COM method may log without guarded; an entry that cannot
    // be built is simply missing from the log.
    log_.record(name, args...);
  }
  // Events reach the sinks while the control holds a reference of its own.
  void fireEvent(DISPID id, VARIANT* args, UINT count);
  // Stores the state in readyState_ before firing, so the stored value is already the new one
  // while sinks run.
  void fireReadyState(long state);
  // Sends percent as a VT_I4; movieCompleted sends 100 just before the Complete ready state.
  void fireProgress(long percent);

  // Loading (control.cpp).
  void startLoad(int slot, const std::u16string& url);
  // Runs on the owner thread for the current generation of level 0. FlashVars become variables,
  // the playhead rewinds, the script starts and runs its first frame, then progress 100 and
  // Complete fire. Without a script, playing follows playRequested.
  void movieCompleted();

  // The movie's scripts (control.cpp). Every call into them holds an entry; a script stopped
  // while one runs (a new movie from inside an event) is destroyed when the last entry ends.
  struct ScriptEntry {
    explicit ScriptEntry(FlashControl& control) : control(control) { ++control.scriptDepth_; }
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;
    ~ScriptEntry() {
      // Only the outermost entry clears the retired scripts. For example, a frame's script fires
      // an event that loads a new movie, giving depth 2; stopScript moves the old script aside,
      // the inner entry's end leaves depth 1, and the outer entry's end frees it.
      if (--control.scriptDepth_ == 0) control.retiredScripts_.clear();
    }
    FlashControl& control;
  };
  // Copies level 0's bytes only when the level is parsed, so a missing or unparsed level, or a
  // failed start, leaves script_ null and timing falls back to the plain playhead.
  void startScript();
  // Destroys script_ at once only when no script call is running; otherwise it moves script_ to
  // retiredScripts_. Either way script_ is null afterwards.
  void stopScript();
  // The script's root timeline as the container sees it.
  void syncPlayhead();

  // Timeline: the main timeline's frames, of the root clip while a movie's scripts run.
  long frameCount();
  void gotoFrame(long frame);
  void setPlaying(bool playing);
  void requestPlay(bool play);
  // Called after a script tick because the root may now hold a movie of another rate, when the
  // plain playhead stops, and after completion when a script runs.
  void updateTimer();
  HRESULT propertyText(BSTR target, int property, std::u16string& text);
  HRESULT setPropertyText(BSTR target, int property, const std::u16string& text);
  HRESULT onScriptTimeline(const std::function<bool(MovieScript&)>& call);
  HRESULT propertyNumber(BSTR target, int property, double* value);

  // Activation and drawing (in_place.cpp).
  HRESULT activate(bool uiActivate, IOleClientSite* site, HWND parent, LPCRECT position);
  void deactivate();
  // Called whenever what the stage shows may have changed: a new frame or play state, the start of
  // a level 0 load, and completion.
  void invalidate();
  void showContextMenu(POINT screenPoint);
  StageLook look() const;
  LRESULT onPaint(HWND window, HDC given);
  LRESULT onContextMenuKey(HWND window);

  // As the first member it is constructed first and destroyed last.
  ModuleReference moduleReference_;
  // Starts at one for the reference create() returns. It is changed only through Interlocked calls
  // because transfers hold references from other threads.
  LONG refs_ = 1;
  LONG going_ = 0;  // set once when the last reference went
  long readyState_ = kReadyStateUninitialized;
  // Declared before events_, which is constructed with a reference to it, so the log exists first.
  CallLog log_;
  // Sinks reach it through FindConnectionPoint; fireEvent holds a reference around each firing.
  EventPoint events_{*this, log_};
  ControlProperties properties_;
  MovieVariables variables_;
  // Hands out a generation for each start; callbacks and posted tasks compare generations, so data
  // from a replaced transfer is ignored.
  MovieLevels levels_;
  // Moved only on the owner thread; while a script runs it mirrors the script's root timeline
  // through syncPlayhead.
  Playhead playhead_;
  // Shared with the transfers that bindUrl starts; close() in Release and in the destructor stops
  // them reaching the control.
  std::shared_ptr<LoadChannel> channel_;
  // Its run posts work to the owner thread, which is where startLoad and the load callbacks fire
  // ready state and progress.
  OwnerWindow owner_{*this};
  // Destroyed explicitly in the destructor body while the other members still exist, because its
  // messages reach them.
  StageWindow stage_{*this};
  Site site_;
  // Null when no movie's scripts run, and then the frame timer drives playhead_ alone. A tick can
  // reset it, which is why callers check it again afterwards.
  std::unique_ptr<MovieScript> script_;
  std::vector<std::unique_ptr<MovieScript>> retiredScripts_;
  // Counts the live ScriptEntry objects; the frame timer skips a due frame while it is above zero,
  // so frames never nest inside a FlashCall that is waiting.
  int scriptDepth_ = 0;

  // Set through the test interface.
  std::u16string callFunctionAnswer_;
  // Holds the container's answer to the FlashCall in flight; scriptFlashCall clears it before
  // firing and takes it afterwards.
  std::u16string returnValue_;
  bool menuPopups_ = true;
  UINT acceleratorKey_ = 0;  // the player has no accelerators of its own
};

}  // namespace nxr::player
