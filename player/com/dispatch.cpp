// IDispatch of the control: one table names every member of the automation interface once, with
// its DISPID and the adapter that calls the vtable method with the arguments converted from
// VARIANTs. GetIDsOfNames and Invoke both read it.
#include <cwctype>
#include <tuple>
#include <type_traits>

#include "control.h"

namespace nxr::player {
namespace {

// One Invoke: the arguments in call order (DISPPARAMS holds them reversed) and the result.
class Invocation {
 public:
  // A put flag wins over the get flags, so get is true only for a call that is not a put and asks
  // for a get or a method. For example, DISPATCH_METHOD | DISPATCH_PROPERTYGET, which scripts
  // often send, gives get; DISPATCH_PROPERTYPUT gives put and not get.
  Invocation(WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argError)
      : put(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)),
        get(!put && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))),
        params_(params),
        result_(result),
        argError_(argError) {}

  const bool put;
  const bool get;

  // Converts the argument at index into out.
  HRESULT argument(UINT index, VARTYPE type, VARIANT& out) {
    // Null params counts as zero arguments, so every index then fails with DISP_E_BADPARAMCOUNT
    // and params_ is never dereferenced.
    const UINT count = params_ ? params_->cArgs : 0;
    if (index >= count) return DISP_E_BADPARAMCOUNT;
    // DISPPARAMS stores arguments last-first. With 3 arguments, call index 0 reads rgvarg[2] and
    // index 2 reads rgvarg[0].
    VARIANT& in = params_->rgvarg[count - 1 - index];
    if (SUCCEEDED(VariantChangeType(&out, &in, 0, type))) return S_OK;
    // argError receives the rgvarg position, not the call-order index. For example, a bad first
    // argument of three reports 2.
    if (argError_) *argError_ = count - 1 - index;
    return DISP_E_TYPEMISMATCH;
  }
  VARIANT* result() { return result_; }

 private:
  DISPPARAMS* params_;
  VARIANT* result_;
  UINT* argError_;
};

// The VARIANT form of each argument type of the interface.
template <typename T>
struct VariantOf;
// Each specialization ties a C++ parameter type to the VARTYPE that VariantChangeType is asked
// for, the union member read after conversion, and the member written into a result. int shares
// VT_I4 with long and is narrowed on read.
template <>
struct VariantOf<long> {
  static constexpr VARTYPE type = VT_I4;
  static long read(const VARIANT& v) { return v.lVal; }
  static void write(VARIANT& v, long x) { v.lVal = x; }
};
template <>
struct VariantOf<int> {
  static constexpr VARTYPE type = VT_I4;
  static int read(const VARIANT& v) { return int(v.lVal); }
  static void write(VARIANT& v, int x) { v.lVal = x; }
};
template <>
struct VariantOf<VARIANT_BOOL> {
  static constexpr VARTYPE type = VT_BOOL;
  static VARIANT_BOOL read(const VARIANT& v) { return v.boolVal; }
  static void write(VARIANT& v, VARIANT_BOOL x) { v.boolVal = x; }
};
template <>
struct VariantOf<double> {
  static constexpr VARTYPE type = VT_R8;
  static double read(const VARIANT& v) { return v.dblVal; }
  static void write(VARIANT& v, double x) { v.dblVal = x; }
};
template <>
struct VariantOf<BSTR> {
  static constexpr VARTYPE type = VT_BSTR;
  static BSTR read(const VARIANT& v) { return v.bstrVal; }
  static void write(VARIANT& v, BSTR x) { v.bstrVal = x; }  // the result owns the text
};
template <>
struct VariantOf<IUnknown*> {
  static constexpr VARTYPE type = VT_UNKNOWN;
  static IUnknown* read(const VARIANT& v) { return v.punkVal; }
  static void write(VARIANT& v, IUnknown* x) { v.punkVal = x; }  // the result owns the reference
};

// An argument going in: converted from the caller's VARIANT, which the slot owns meanwhile.
template <typename T>
class Slot {
 public:
  // The index is advanced even when the conversion fails. The value lives in converted_ until the
  // slot tuple is destroyed, after the method has returned, so a BSTR passed from here stays valid
  // for the whole call.
  HRESULT bind(Invocation& call, UINT& index) {
    return call.argument(index++, VariantOf<T>::type, *converted_.get());
  }
  T pass() { return VariantOf<T>::read(*converted_); }
  void finish(Invocation&) {}

 private:
  ScopedVariant converted_;
};
// A value coming out: stored in the result once the method succeeded. (BSTR and IUnknown* are
// pointers that go in.)
template <typename T>
requires(!std::is_same_v<T*, BSTR> && !std::is_same_v<T*, IUnknown*>) class Slot<T*> {
 public:
  // BSTR is OLECHAR*, so T* equals BSTR or IUnknown* exactly when the parameter is one of those
  // input pointers; every other pointer parameter is an out value. bind consumes no argument and
  // leaves the index unchanged, so out parameters never count against the caller's arguments.
  HRESULT bind(Invocation&, UINT&) { return S_OK; }
  T* pass() { return &value_; }
  // finish runs only after the method succeeded. When the caller gave no result VARIANT, a
  // produced string is freed and a produced interface released, so nothing the method handed over
  // is kept.
  void finish(Invocation& call) {
    if (VARIANT* result = call.result()) {
      result->vt = VariantOf<T>::type;
      VariantOf<T>::write(*result, value_);
    } else if constexpr (std::is_same_v<T, BSTR>) {
      SysFreeString(value_);
    } else if constexpr (std::is_same_v<T, IUnknown*>) {
      if (value_) value_->Release();
    }
  }

 private:
  // Value-initialized, so a method that leaves the output untouched yields 0, VARIANT_FALSE or
  // null.
  T value_{};
};

// Only HRESULT-returning non-const STDMETHODCALLTYPE members of FlashControl match the
// specialization; any other signature fails to compile. For example, get_Playing(VARIANT_BOOL*)
// gives tuple<Slot<VARIANT_BOOL*>>, a single out slot.
template <typename Method>
struct MethodTraits;
template <typename... Args>
struct MethodTraits<HRESULT (STDMETHODCALLTYPE FlashControl::*)(Args...)> {
  using Slots = std::tuple<Slot<Args>...>;
};

// Calls the method with the arguments of the invocation, in order.
template <auto method>
HRESULT call(FlashControl& control, Invocation& invocation) {
  typename MethodTraits<decltype(method)>::Slots slots;
  HRESULT hr = S_OK;
  UINT index = 0;
  // The comma fold binds slots in parameter order over one shared index, so input slots take
  // arguments 0, 1, 2 in turn. Once hr fails, later slots keep that hr and convert nothing.
  // Arguments past the last input slot are not looked at.
  std::apply(
      [&](auto&... slot) { ((hr = SUCCEEDED(hr) ? slot.bind(invocation, index) : hr), ...); },
      slots);
  // The method is not called, and the result stays VT_EMPTY as Invoke initialized it.
  if (FAILED(hr)) return hr;
  hr = std::apply([&](auto&... slot) { return (control.*method)(slot.pass()...); }, slots);
  // Results are written only on success, so a failed method leaves the caller's result empty.
  if (SUCCEEDED(hr)) std::apply([&](auto&... slot) { (slot.finish(invocation), ...); }, slots);
  return hr;
}

// Adapters: a method or a read-only property answers a get; a property answers put and get.
using Adapter = HRESULT (*)(FlashControl&, Invocation&);
// A put on a method or a read-only property gets DISP_E_MEMBERNOTFOUND, and so does a call with no
// put, get or method flag.
template <auto method>
HRESULT invoke(FlashControl& control, Invocation& invocation) {
  return invocation.get ? call<method>(control, invocation) : DISP_E_MEMBERNOTFOUND;
}
// A put goes to the setter, whose single input slot binds argument 0, the new value. Gets go to
// the getter, which takes no input arguments.
template <auto getter, auto setter>
HRESULT property(FlashControl& control, Invocation& invocation) {
  if (invocation.put) return call<setter>(control, invocation);
  return invocation.get ? call<getter>(control, invocation) : DISP_E_MEMBERNOTFOUND;
}

struct Member {
  DISPID id;
  const wchar_t* name;
  Adapter adapter;
};

using C = FlashControl;
// Both lookups scan this array linearly. Invoke takes the first entry with a matching id, so ids
// must be unique. GetIDsOfNames keeps the last matching name, so names must be unique too.
constexpr Member kMembers[] = {
    {-525, L"ReadyState", invoke<&C::get_ReadyState>},
    {124, L"TotalFrames", invoke<&C::get_TotalFrames>},
    {125, L"Playing", property<&C::get_Playing, &C::put_Playing>},
    {105, L"Quality", property<&C::get_Quality, &C::put_Quality>},
    {120, L"ScaleMode", property<&C::get_ScaleMode, &C::put_ScaleMode>},
    {121, L"AlignMode", property<&C::get_AlignMode, &C::put_AlignMode>},
    {123, L"BackgroundColor", property<&C::get_BackgroundColor, &C::put_BackgroundColor>},
    {106, L"Loop", property<&C::get_Loop, &C::put_Loop>},
    {102, L"Movie", property<&C::get_Movie, &C::put_Movie>},
    {107, L"FrameNum", property<&C::get_FrameNum, &C::put_FrameNum>},
    {109, L"SetZoomRect", invoke<&C::SetZoomRect>},
    {118, L"Zoom", invoke<&C::Zoom>},
    {119, L"Pan", invoke<&C::Pan>},
    {112, L"Play", invoke<&C::Play>},
    {113, L"Stop", invoke<&C::Stop>},
    {114, L"Back", invoke<&C::Back>},
    {115, L"Forward", invoke<&C::Forward>},
    {116, L"Rewind", invoke<&C::Rewind>},
    {126, L"StopPlay", invoke<&C::StopPlay>},
    {127, L"GotoFrame", invoke<&C::GotoFrame>},
    {128, L"CurrentFrame", invoke<&C::CurrentFrame>},
    {129, L"IsPlaying", invoke<&C::IsPlaying>},
    {130, L"PercentLoaded", invoke<&C::PercentLoaded>},
    {131, L"FrameLoaded", invoke<&C::FrameLoaded>},
    {132, L"FlashVersion", invoke<&C::FlashVersion>},
    {133, L"WMode", property<&C::get_WMode, &C::put_WMode>},
    {134, L"SAlign", property<&C::get_SAlign, &C::put_SAlign>},
    {135, L"Menu", property<&C::get_Menu, &C::put_Menu>},
    {136, L"Base", property<&C::get_Base, &C::put_Base>},
    {137, L"Scale", property<&C::get_Scale, &C::put_Scale>},
    {138, L"DeviceFont", property<&C::get_DeviceFont, &C::put_DeviceFont>},
    {139, L"EmbedMovie", property<&C::get_EmbedMovie, &C::put_EmbedMovie>},
    {140, L"BGColor", property<&C::get_BGColor, &C::put_BGColor>},
    {141, L"Quality2", property<&C::get_Quality2, &C::put_Quality2>},
    {142, L"LoadMovie", invoke<&C::LoadMovie>},
    {143, L"TGotoFrame", invoke<&C::TGotoFrame>},
    {144, L"TGotoLabel", invoke<&C::TGotoLabel>},
    {145, L"TCurrentFrame", invoke<&C::TCurrentFrame>},
    {146, L"TCurrentLabel", invoke<&C::TCurrentLabel>},
    {147, L"TPlay", invoke<&C::TPlay>},
    {148, L"TStopPlay", invoke<&C::TStopPlay>},
    {151, L"SetVariable", invoke<&C::SetVariable>},
    {152, L"GetVariable", invoke<&C::GetVariable>},
    {153, L"TSetProperty", invoke<&C::TSetProperty>},
    {154, L"TGetProperty", invoke<&C::TGetProperty>},
    {155, L"TCallFrame", invoke<&C::TCallFrame>},
    {156, L"TCallLabel", invoke<&C::TCallLabel>},
    {157, L"TSetPropertyNum", invoke<&C::TSetPropertyNum>},
    {158, L"TGetPropertyNum", invoke<&C::TGetPropertyNum>},
    {172, L"TGetPropertyAsNumber", invoke<&C::TGetPropertyAsNumber>},
    {159, L"SWRemote", property<&C::get_SWRemote, &C::put_SWRemote>},
    {170, L"FlashVars", property<&C::get_FlashVars, &C::put_FlashVars>},
    {171, L"AllowScriptAccess", property<&C::get_AllowScriptAccess, &C::put_AllowScriptAccess>},
    {190, L"MovieData", property<&C::get_MovieData, &C::put_MovieData>},
    {191, L"InlineData", property<&C::get_InlineData, &C::put_InlineData>},
    {192, L"SeamlessTabbing", property<&C::get_SeamlessTabbing, &C::put_SeamlessTabbing>},
    {193, L"EnforceLocalSecurity", invoke<&C::EnforceLocalSecurity>},
    {194, L"Profile", property<&C::get_Profile, &C::put_Profile>},
    {195, L"ProfileAddress", property<&C::get_ProfileAddress, &C::put_ProfileAddress>},
    {196, L"ProfilePort", property<&C::get_ProfilePort, &C::put_ProfilePort>},
    {198, L"CallFunction", invoke<&C::CallFunction>},
    {199, L"SetReturnValue", invoke<&C::SetReturnValue>},
    {200, L"DisableLocalSecurity", invoke<&C::DisableLocalSecurity>},
    {201, L"AllowNetworking", property<&C::get_AllowNetworking, &C::put_AllowNetworking>},
    {202, L"AllowFullScreen", property<&C::get_AllowFullScreen, &C::put_AllowFullScreen>},
};

// Both strings are walked in step and compared lowercased. The result is true only when both end
// together: "PLAY" matches "Play", but "Play" against "PlayX" fails because the final check
// compares 0 with 'X'.
bool sameName(const wchar_t* a, const wchar_t* b) {  // automation names ignore case
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(*a) != std::towlower(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

// Reporting no type information leaves late-bound callers with GetIDsOfNames and Invoke alone.
STDMETHODIMP FlashControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP FlashControl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// Only names[0], the member name, is resolved; every later name gets DISPID_UNKNOWN and the call
// returns DISP_E_UNKNOWNNAME. For example, {"play", "x"} yields {112, DISPID_UNKNOWN}. A count of
// zero returns S_OK without touching either pointer, and a null name stays unknown.
STDMETHODIMP FlashControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count && (!names || !ids)) return E_POINTER;
  HRESULT result = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i > 0) {
      result = DISP_E_UNKNOWNNAME;  // argument names are not known
      continue;
    }
    for (const Member& member : kMembers) {
      if (names[i] && sameName(names[i], member.name)) ids[i] = member.id;
    }
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

// The result is emptied first, so every failure path leaves VT_EMPTY. An id not in the table
// returns DISP_E_MEMBERNOTFOUND.
STDMETHODIMP FlashControl::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT* argError) {
  if (result) VariantInit(result);
  for (const Member& member : kMembers) {
    if (member.id != id) continue;
    Invocation invocation(flags, params, result, argError);
    return member.adapter(*this, invocation);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace nxr::player
