// The private messages of a host window: the host's own operations and the control's properties
// and methods, each with its parameter block.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#include "base/code_page.h"
#include "moviehost/control_loader.h"
#include "moviehost/movie_host.h"
#include "moviehost/movie_registry.h"

namespace nxr {
namespace {

// A BSTR made from a message's text (ANSI through the system code page); NULL counts as empty.
class InText {
 public:
  // The text is copied into a BSTR owned by this object. A temporary InText lives to the end of
  // the full expression that creates it, which covers the control call it is passed to.
  explicit InText(const wchar_t* text) : bstr_(SysAllocString(text ? text : L"")) {}
  explicit InText(const char* text) {
    // ANSI text goes through ansiToWide first, and the BSTR takes the converted length.
    const std::u16string wide = ansiToWide(text);
    bstr_.reset(SysAllocStringLen(asWcstr(wide), static_cast<UINT>(wide.size())));
  }
  operator BSTR() const { return bstr_.get(); }

 private:
  ScopedBstr bstr_;
};

// Stores a text result: its length plus one into `length`, the text with its terminator into
// `buffer` when there is one.
void storeText(BSTR result, wchar_t* buffer, int32_t* length) {
  // A null result counts as empty. The length counts characters plus the terminator, so "abc"
  // gives 4.
  const UINT size = result ? SysStringLen(result) : 0;
  *length = static_cast<int32_t>(size + 1);
  // With no buffer only the length is stored, so a sender can ask for the size first; a buffer
  // must hold at least length characters.
  if (buffer) {
    if (size) std::memcpy(buffer, result, size * sizeof(wchar_t));
    buffer[size] = 0;
  }
}
void storeText(BSTR result, char* buffer, int32_t* length) {
  const UINT size = result ? SysStringLen(result) : 0;
  // The stored length is that of the converted ANSI bytes, which can differ from the wide
  // character count.
  const std::string ansi = wideToAnsi(std::u16string_view(asU16cstr(result), size));
  *length = static_cast<int32_t>(ansi.size() + 1);
  if (buffer) {
    if (!ansi.empty()) std::memcpy(buffer, ansi.data(), ansi.size());
    buffer[ansi.size()] = 0;
  }
}

// Any nonzero value is true.
VARIANT_BOOL toVariantBool(int32_t value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
// Any VARIANT_BOOL other than VARIANT_FALSE becomes TRUE.
int32_t fromVariantBool(VARIANT_BOOL value) { return value != VARIANT_FALSE ? TRUE : FALSE; }

// --- adapters: one per shape of operation, from the message's block to the control's call ------

using I = IShockwaveFlash;

// A control message on its way to the control: the control when it can take the call (NULL
// otherwise) and the sender's block.
struct ControlCall {
  // A null control makes run skip the call.
  I* flash;
  LPARAM block;
};
using Adapter = void (*)(const ControlCall&);

// Runs `call` on the block when the control can take it; hr is E_FAIL otherwise.
template <typename Block, typename Call>
void run(const ControlCall& c, Call call) {
  // The block type comes from the table entry for the message, so the sender's LPARAM must point
  // at exactly that type.
  auto* block = reinterpret_cast<Block*>(c.block);
  // hr is preset to E_FAIL, so a block that reaches no control still comes back with a failure.
  block->hr = E_FAIL;
  if (c.flash) block->hr = call(c.flash, block);
}

template <HRESULT (STDMETHODCALLTYPE I::*Call)()>
void noArguments(const ControlCall& c) {
  run<HrBlock>(c, [](I* f, HrBlock*) { return (f->*Call)(); });
}
template <typename T, HRESULT (STDMETHODCALLTYPE I::*Put)(T)>
void valueIn(const ControlCall& c) {
  // The block's 32-bit value is cast to the setter's parameter type T.
  run<ValueBlock>(c, [](I* f, ValueBlock* b) { return (f->*Put)(static_cast<T>(b->value)); });
}
template <typename T, HRESULT (STDMETHODCALLTYPE I::*Get)(T*)>
void valueOut(const ControlCall& c) {
  run<ValueBlock>(c, [](I* f, ValueBlock* b) {
    T value{};
    const HRESULT hr = (f->*Get)(&value);
    // The value is written back only on success, narrowed to 32 bits; on failure the block keeps
    // what the sender put there.
    if (SUCCEEDED(hr)) b->value = static_cast<int32_t>(value);
    return hr;
  });
}
template <HRESULT (STDMETHODCALLTYPE I::*Put)(VARIANT_BOOL)>
void boolIn(const ControlCall& c) {
  // Any nonzero block value is passed as VARIANT_TRUE.
  run<ValueBlock>(c, [](I* f, ValueBlock* b) { return (f->*Put)(toVariantBool(b->value)); });
}
template <HRESULT (STDMETHODCALLTYPE I::*Get)(VARIANT_BOOL*)>
void boolOut(const ControlCall& c) {
  run<ValueBlock>(c, [](I* f, ValueBlock* b) {
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = (f->*Get)(&value);
    if (SUCCEEDED(hr)) b->value = fromVariantBool(value);
    return hr;
  });
}
template <typename Char, HRESULT (STDMETHODCALLTYPE I::*Put)(BSTR)>
void textIn(const ControlCall& c) {
  // Char selects the block's text type, and with it the InText constructor that converts the text.
  run<TextInBlock<Char>>(c, [](I* f, auto* b) { return (f->*Put)(InText(b->text)); });
}
template <typename Char, HRESULT (STDMETHODCALLTYPE I::*Get)(BSTR*)>
void textOut(const ControlCall& c) {
  // A null buffer in the block asks only for the length.
  run<TextOutBlock<Char>>(c, [](I* f, auto* b) {
    ScopedBstr out;
    const HRESULT hr = (f->*Get)(out.receive());
    if (SUCCEEDED(hr)) storeText(out.get(), b->buffer, &b->length);
    return hr;
  });
}
template <typename Char, typename T, HRESULT (STDMETHODCALLTYPE I::*Call)(BSTR, T)>
void textValueIn(const ControlCall& c) {
  // The block's value goes to the control unchanged, converted only implicitly to the method's
  // second parameter type.
  run<TextValueBlock<Char>>(c, [](I* f, auto* b) { return (f->*Call)(InText(b->text), b->value); });
}
template <typename Char, HRESULT (STDMETHODCALLTYPE I::*Call)(BSTR, BSTR)>
void twoTexts(const ControlCall& c) {
  run<TwoTextBlock<Char>>(
      c, [](I* f, auto* b) { return (f->*Call)(InText(b->first), InText(b->second)); });
}
template <typename Char, HRESULT (STDMETHODCALLTYPE I::*Call)(BSTR, BSTR*)>
void textTextOut(const ControlCall& c) {
  run<TextTextOutBlock<Char>>(c, [](I* f, auto* b) {
    ScopedBstr out;
    const HRESULT hr = (f->*Call)(InText(b->text), out.receive());
    if (SUCCEEDED(hr)) storeText(out.get(), b->buffer, &b->length);
    return hr;
  });
}
template <typename Char, HRESULT (STDMETHODCALLTYPE I::*Call)(BSTR, int, double*)>
void propertyNumberOut(const ControlCall& c) {
  // The number starts at 0 and reaches the block only when the call succeeds.
  run<PropertyNumberBlock<Char>>(c, [](I* f, auto* b) {
    double value = 0;
    const HRESULT hr = (f->*Call)(InText(b->target), b->property, &value);
    if (SUCCEEDED(hr)) b->number = value;
    return hr;
  });
}
// An operation of an older interface layout, which the host does not call.
template <typename Block>
void notCalled(const ControlCall& c) {
  // Passing a null control leaves hr at E_FAIL; the lambda is never run, and Block only fixes the
  // layout the sender uses.
  run<Block>(ControlCall{nullptr, c.block}, [](I*, Block*) { return E_FAIL; });
}

void setZoomRect(const ControlCall& c) {
  run<ZoomRectBlock>(c, [](I* f, ZoomRectBlock* b) {
    // The four rectangle values are passed in left, top, right, bottom order.
    return f->SetZoomRect(b->left, b->top, b->right, b->bottom);
  });
}
void pan(const ControlCall& c) {
  run<PanBlock>(c, [](I* f, PanBlock* b) { return f->Pan(b->x, b->y, b->mode); });
}
void frameLoaded(const ControlCall& c) {
  run<FrameLoadedBlock>(c, [](I* f, FrameLoadedBlock* b) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = f->FrameLoaded(b->frame, &loaded);
    // The loaded flag is written as TRUE or FALSE, and only on success.
    if (SUCCEEDED(hr)) b->loaded = fromVariantBool(loaded);
    return hr;
  });
}
template <typename Char>
void loadMovie(const ControlCall& c) {
  run<LoadMovieBlock<Char>>(c,
                            [](I* f, auto* b) { return f->LoadMovie(b->layer, InText(b->url)); });
}
template <typename Char>
void tCurrentFrame(const ControlCall& c) {
  run<TextValueBlock<Char>>(c, [](I* f, auto* b) {
    long frame = 0;
    // The frame number goes into the value field of the same block that carried the target text.
    const HRESULT hr = f->TCurrentFrame(InText(b->text), &frame);
    if (SUCCEEDED(hr)) b->value = frame;
    return hr;
  });
}
template <typename Char>
void tSetProperty(const ControlCall& c) {
  run<PropertyTextBlock<Char>>(c, [](I* f, auto* b) {
    // Both the target and the new property value are sent as BSTRs.
    return f->TSetProperty(InText(b->target), b->property, InText(b->value));
  });
}
template <typename Char>
void tGetProperty(const ControlCall& c) {
  run<PropertyTextOutBlock<Char>>(c, [](I* f, auto* b) {
    ScopedBstr out;
    const HRESULT hr = f->TGetProperty(InText(b->target), b->property, out.receive());
    // The property text is returned like any text result: its length with terminator, and the text
    // itself when a buffer was given.
    if (SUCCEEDED(hr)) storeText(out.get(), b->buffer, &b->length);
    return hr;
  });
}
template <typename Char>
void tSetPropertyNum(const ControlCall& c) {
  run<PropertyNumberBlock<Char>>(c, [](I* f, auto* b) {
    return f->TSetPropertyNum(InText(b->target), b->property, b->number);
  });
}

// --- the control messages -----------------------------------------------------------------------

struct ControlMessage {
  UINT code;
  // The name is returned by messageName.
  const char* name;  // the operation of IShockwaveFlash
  Adapter adapter;
};

// Every control message, in the order of its number.
constexpr ControlMessage kControlMessages[] = {
    {MHM_SET_ZOOM_RECT, "SetZoomRect", setZoomRect},
    {MHM_ZOOM, "Zoom", valueIn<int, &I::Zoom>},
    {MHM_PAN, "Pan", pan},
    {MHM_PLAY, "Play", noArguments<&I::Play>},
    {MHM_STOP, "Stop", noArguments<&I::Stop>},
    {MHM_BACK, "Back", noArguments<&I::Back>},
    {MHM_FORWARD, "Forward", noArguments<&I::Forward>},
    {MHM_REWIND, "Rewind", noArguments<&I::Rewind>},
    {MHM_STOP_PLAY, "StopPlay", noArguments<&I::StopPlay>},
    {MHM_GOTO_FRAME, "GotoFrame", valueIn<long, &I::GotoFrame>},
    {MHM_CURRENT_FRAME, "CurrentFrame", valueOut<long, &I::CurrentFrame>},
    {MHM_IS_PLAYING, "IsPlaying", boolOut<&I::IsPlaying>},
    {MHM_PERCENT_LOADED, "PercentLoaded", valueOut<long, &I::PercentLoaded>},
    {MHM_FRAME_LOADED, "FrameLoaded", frameLoaded},
    {MHM_FLASH_VERSION, "FlashVersion", valueOut<long, &I::FlashVersion>},
    {MHM_LOAD_MOVIE_A, "LoadMovie", loadMovie<char>},
    {MHM_LOAD_MOVIE_W, "LoadMovie", loadMovie<wchar_t>},
    {MHM_TGOTO_FRAME_A, "TGotoFrame", textValueIn<char, long, &I::TGotoFrame>},
    {MHM_TGOTO_FRAME_W, "TGotoFrame", textValueIn<wchar_t, long, &I::TGotoFrame>},
    {MHM_TGOTO_LABEL_A, "TGotoLabel", twoTexts<char, &I::TGotoLabel>},
    {MHM_TGOTO_LABEL_W, "TGotoLabel", twoTexts<wchar_t, &I::TGotoLabel>},
    {MHM_TCURRENT_FRAME_A, "TCurrentFrame", tCurrentFrame<char>},
    {MHM_TCURRENT_FRAME_W, "TCurrentFrame", tCurrentFrame<wchar_t>},
    {MHM_TCURRENT_LABEL_A, "TCurrentLabel", textTextOut<char, &I::TCurrentLabel>},
    {MHM_TCURRENT_LABEL_W, "TCurrentLabel", textTextOut<wchar_t, &I::TCurrentLabel>},
    {MHM_TPLAY_A, "TPlay", textIn<char, &I::TPlay>},
    {MHM_TPLAY_W, "TPlay", textIn<wchar_t, &I::TPlay>},
    {MHM_TSTOP_PLAY_A, "TStopPlay", textIn<char, &I::TStopPlay>},
    {MHM_TSTOP_PLAY_W, "TStopPlay", textIn<wchar_t, &I::TStopPlay>},
    {MHM_SET_VARIABLE_A, "SetVariable", twoTexts<char, &I::SetVariable>},
    {MHM_SET_VARIABLE_W, "SetVariable", twoTexts<wchar_t, &I::SetVariable>},
    {MHM_GET_VARIABLE_A, "GetVariable", textTextOut<char, &I::GetVariable>},
    {MHM_GET_VARIABLE_W, "GetVariable", textTextOut<wchar_t, &I::GetVariable>},
    {MHM_TSET_PROPERTY_A, "TSetProperty", tSetProperty<char>},
    {MHM_TSET_PROPERTY_W, "TSetProperty", tSetProperty<wchar_t>},
    {MHM_TGET_PROPERTY_A, "TGetProperty", tGetProperty<char>},
    {MHM_TGET_PROPERTY_W, "TGetProperty", tGetProperty<wchar_t>},
    {MHM_TCALL_FRAME_A, "TCallFrame", textValueIn<char, int, &I::TCallFrame>},
    {MHM_TCALL_FRAME_W, "TCallFrame", textValueIn<wchar_t, int, &I::TCallFrame>},
    {MHM_TCALL_LABEL_A, "TCallLabel", twoTexts<char, &I::TCallLabel>},
    {MHM_TCALL_LABEL_W, "TCallLabel", twoTexts<wchar_t, &I::TCallLabel>},
    {MHM_TSET_PROPERTY_NUM_A, "TSetPropertyNum", tSetPropertyNum<char>},
    {MHM_TSET_PROPERTY_NUM_W, "TSetPropertyNum", tSetPropertyNum<wchar_t>},
    {MHM_TGET_PROPERTY_NUM_A, "TGetPropertyNum", propertyNumberOut<char, &I::TGetPropertyNum>},
    {MHM_TGET_PROPERTY_NUM_W, "TGetPropertyNum", propertyNumberOut<wchar_t, &I::TGetPropertyNum>},
    {MHM_TGET_PROPERTY_AS_NUMBER_A, "TGetPropertyAsNumber",
     propertyNumberOut<char, &I::TGetPropertyAsNumber>},
    {MHM_TGET_PROPERTY_AS_NUMBER_W, "TGetPropertyAsNumber",
     propertyNumberOut<wchar_t, &I::TGetPropertyAsNumber>},
    {MHM_GET_READY_STATE, "ReadyState get", valueOut<long, &I::get_ReadyState>},
    {MHM_GET_TOTAL_FRAMES, "TotalFrames get", valueOut<long, &I::get_TotalFrames>},
    {MHM_PUT_PLAYING, "Playing put", boolIn<&I::put_Playing>},
    {MHM_GET_PLAYING, "Playing get", boolOut<&I::get_Playing>},
    {MHM_PUT_QUALITY, "Quality put", valueIn<int, &I::put_Quality>},
    {MHM_GET_QUALITY, "Quality get", valueOut<int, &I::get_Quality>},
    {MHM_PUT_SCALE_MODE, "ScaleMode put", valueIn<int, &I::put_ScaleMode>},
    {MHM_GET_SCALE_MODE, "ScaleMode get", valueOut<int, &I::get_ScaleMode>},
    {MHM_PUT_ALIGN_MODE, "AlignMode put", valueIn<int, &I::put_AlignMode>},
    {MHM_GET_ALIGN_MODE, "AlignMode get", valueOut<int, &I::get_AlignMode>},
    {MHM_PUT_BACKGROUND_COLOR, "BackgroundColor put", valueIn<long, &I::put_BackgroundColor>},
    {MHM_GET_BACKGROUND_COLOR, "BackgroundColor get", valueOut<long, &I::get_BackgroundColor>},
    {MHM_PUT_LOOP, "Loop put", boolIn<&I::put_Loop>},
    {MHM_GET_LOOP, "Loop get", boolOut<&I::get_Loop>},
    {MHM_PUT_MOVIE_A, "Movie put", textIn<char, &I::put_Movie>},
    {MHM_PUT_MOVIE_W, "Movie put", textIn<wchar_t, &I::put_Movie>},
    {MHM_GET_MOVIE_A, "Movie get", textOut<char, &I::get_Movie>},
    {MHM_GET_MOVIE_W, "Movie get", textOut<wchar_t, &I::get_Movie>},
    {MHM_PUT_FRAME_NUM, "FrameNum put", valueIn<long, &I::put_FrameNum>},
    {MHM_GET_FRAME_NUM, "FrameNum get", valueOut<long, &I::get_FrameNum>},
    {MHM_PUT_WMODE_A, "WMode put", textIn<char, &I::put_WMode>},
    {MHM_PUT_WMODE_W, "WMode put", textIn<wchar_t, &I::put_WMode>},
    {MHM_GET_WMODE_A, "WMode get", textOut<char, &I::get_WMode>},
    {MHM_GET_WMODE_W, "WMode get", textOut<wchar_t, &I::get_WMode>},
    {MHM_PUT_SALIGN_A, "SAlign put", textIn<char, &I::put_SAlign>},
    {MHM_PUT_SALIGN_W, "SAlign put", textIn<wchar_t, &I::put_SAlign>},
    {MHM_GET_SALIGN_A, "SAlign get", textOut<char, &I::get_SAlign>},
    {MHM_GET_SALIGN_W, "SAlign get", textOut<wchar_t, &I::get_SAlign>},
    {MHM_PUT_MENU, "Menu put", boolIn<&I::put_Menu>},
    {MHM_GET_MENU, "Menu get", boolOut<&I::get_Menu>},
    {MHM_PUT_BASE_A, "Base put", textIn<char, &I::put_Base>},
    {MHM_PUT_BASE_W, "Base put", textIn<wchar_t, &I::put_Base>},
    {MHM_GET_BASE_A, "Base get", textOut<char, &I::get_Base>},
    {MHM_GET_BASE_W, "Base get", textOut<wchar_t, &I::get_Base>},
    {MHM_PUT_SCALE_A, "Scale put", textIn<char, &I::put_Scale>},
    {MHM_PUT_SCALE_W, "Scale put", textIn<wchar_t, &I::put_Scale>},
    {MHM_GET_SCALE_A, "Scale get", textOut<char, &I::get_Scale>},
    {MHM_GET_SCALE_W, "Scale get", textOut<wchar_t, &I::get_Scale>},
    {MHM_PUT_DEVICE_FONT, "DeviceFont put", boolIn<&I::put_DeviceFont>},
    {MHM_GET_DEVICE_FONT, "DeviceFont get", boolOut<&I::get_DeviceFont>},
    {MHM_PUT_EMBED_MOVIE, "EmbedMovie put", boolIn<&I::put_EmbedMovie>},
    {MHM_GET_EMBED_MOVIE, "EmbedMovie get", boolOut<&I::get_EmbedMovie>},
    {MHM_PUT_BGCOLOR_A, "BGColor put", textIn<char, &I::put_BGColor>},
    {MHM_PUT_BGCOLOR_W, "BGColor put", textIn<wchar_t, &I::put_BGColor>},
    {MHM_GET_BGCOLOR_A, "BGColor get", textOut<char, &I::get_BGColor>},
    {MHM_GET_BGCOLOR_W, "BGColor get", textOut<wchar_t, &I::get_BGColor>},
    {MHM_PUT_QUALITY2_A, "Quality2 put", textIn<char, &I::put_Quality2>},
    {MHM_PUT_QUALITY2_W, "Quality2 put", textIn<wchar_t, &I::put_Quality2>},
    {MHM_GET_QUALITY2_A, "Quality2 get", textOut<char, &I::get_Quality2>},
    {MHM_GET_QUALITY2_W, "Quality2 get", textOut<wchar_t, &I::get_Quality2>},
    {MHM_PUT_SWREMOTE_A, "SWRemote put", textIn<char, &I::put_SWRemote>},
    {MHM_PUT_SWREMOTE_W, "SWRemote put", textIn<wchar_t, &I::put_SWRemote>},
    {MHM_GET_SWREMOTE_A, "SWRemote get", textOut<char, &I::get_SWRemote>},
    {MHM_GET_SWREMOTE_W, "SWRemote get", textOut<wchar_t, &I::get_SWRemote>},
    {MHM_PUT_FLASH_VARS_5_A, "FlashVars put (version-5 layout)", notCalled<TextInBlock<char>>},
    {MHM_PUT_FLASH_VARS_5_W, "FlashVars put (version-5 layout)", notCalled<TextInBlock<wchar_t>>},
    {MHM_GET_FLASH_VARS_5_A, "FlashVars get (version-5 layout)", notCalled<TextOutBlock<char>>},
    {MHM_GET_FLASH_VARS_5_W, "FlashVars get (version-5 layout)", notCalled<TextOutBlock<wchar_t>>},
    {MHM_PUT_FLASH_VARS_A, "FlashVars put", textIn<char, &I::put_FlashVars>},
    {MHM_PUT_FLASH_VARS_W, "FlashVars put", textIn<wchar_t, &I::put_FlashVars>},
    {MHM_GET_FLASH_VARS_A, "FlashVars get", textOut<char, &I::get_FlashVars>},
    {MHM_GET_FLASH_VARS_W, "FlashVars get", textOut<wchar_t, &I::get_FlashVars>},
    {MHM_PUT_ALLOW_SCRIPT_ACCESS_A, "AllowScriptAccess put",
     textIn<char, &I::put_AllowScriptAccess>},
    {MHM_PUT_ALLOW_SCRIPT_ACCESS_W, "AllowScriptAccess put",
     textIn<wchar_t, &I::put_AllowScriptAccess>},
    {MHM_GET_ALLOW_SCRIPT_ACCESS_A, "AllowScriptAccess get",
     textOut<char, &I::get_AllowScriptAccess>},
    {MHM_GET_ALLOW_SCRIPT_ACCESS_W, "AllowScriptAccess get",
     textOut<wchar_t, &I::get_AllowScriptAccess>},
    {MHM_PUT_MOVIE_DATA_A, "MovieData put", textIn<char, &I::put_MovieData>},
    {MHM_PUT_MOVIE_DATA_W, "MovieData put", textIn<wchar_t, &I::put_MovieData>},
    {MHM_GET_MOVIE_DATA_A, "MovieData get", textOut<char, &I::get_MovieData>},
    {MHM_GET_MOVIE_DATA_W, "MovieData get", textOut<wchar_t, &I::get_MovieData>},
};

// Evaluated at compile time: entry i must carry MHM_FIRST_CONTROL_MESSAGE + i, and the table must
// end exactly at MHM_LAST_CONTROL_MESSAGE. This is what lets findControlMessage index the table
// directly. A new message needs its entry at the position of its number.
constexpr bool numberedInOrder() {
  UINT expected = MHM_FIRST_CONTROL_MESSAGE;
  for (const ControlMessage& entry : kControlMessages) {
    if (entry.code != expected++) return false;
  }
  return expected == MHM_LAST_CONTROL_MESSAGE + 1;
}
static_assert(numberedInOrder(), "one entry per control message, in the order of its number");

const ControlMessage* findControlMessage(UINT message) {
  // Direct indexing: MHM_FIRST_CONTROL_MESSAGE + 3, for example, gives the fourth entry, Play.
  if (message < MHM_FIRST_CONTROL_MESSAGE || message > MHM_LAST_CONTROL_MESSAGE) return nullptr;
  return &kControlMessages[message - MHM_FIRST_CONTROL_MESSAGE];
}

}  // namespace

bool MovieHost::handleControlMessage(UINT message, LPARAM lParam) {
  const ControlMessage* entry = findControlMessage(message);
  if (!entry) return false;
  // A control message without a block counts as handled and calls nothing, since there is nowhere
  // to put a result.
  if (!lParam) return true;
  // Controls before version 8 have other interface layouts, which the host does not call.
  IShockwaveFlash* f = flash();
  // A control older than version 8 is replaced by null, so the adapter only sets hr to E_FAIL.
  const bool callable = f && controlMajorVersion() >= 8;
  entry->adapter(ControlCall{callable ? f : nullptr, lParam});
  return true;
}

// --- the host operations ------------------------------------------------------------------------

struct MovieHost::HostOperation {
  UINT code;
  const char* name;
  // Each handler gets the message too, since one handler serves several related messages.
  LRESULT (MovieHost::*handler)(UINT message, LPARAM lParam);
};

// Every host operation, in the order of its number; the numbers between them are not used.
const MovieHost::HostOperation MovieHost::kHostOperations[] = {
    {MHM_QUERY_INTERFACE, "QueryInterface", &MovieHost::onQueryInterface},
    {MHM_PUT_MOVIE_FROM_MEMORY, "PutMovieFromMemory", &MovieHost::onMovieFromMemory},
    {MHM_LOAD_MOVIE_FROM_MEMORY, "LoadMovieFromMemory", &MovieHost::onMovieFromMemory},
    {MHM_GET_FRAME_BITMAP, "GetFrameBitmap", &MovieHost::onGetFrameBitmap},
    {MHM_SET_CONTEXT_MENU, "SetContextMenu", &MovieHost::onSetContextMenu},
    {MHM_GET_CONTEXT_MENU, "GetContextMenu", &MovieHost::onGetContextMenu},
    {MHM_SET_OPACITY, "SetOpacity", &MovieHost::onSetOpacity},
    {MHM_GET_OPACITY, "GetOpacity", &MovieHost::onGetOpacity},
    {MHM_PUT_MOVIE_USING_STREAM, "PutMovieUsingStream", &MovieHost::onMovieUsingStream},
    {MHM_LOAD_MOVIE_USING_STREAM, "LoadMovieUsingStream", &MovieHost::onMovieUsingStream},
    {MHM_CALL_FUNCTION, "CallFunction", &MovieHost::onScriptCall},
    {MHM_SET_RETURN_VALUE_A, "SetReturnValue", &MovieHost::onScriptCall},
    {MHM_SET_RETURN_VALUE_W, "SetReturnValue", &MovieHost::onScriptCall},
};

const MovieHost::HostOperation* MovieHost::findHostOperation(UINT message) {
  // After the range check a linear search is needed because the host numbers have gaps. A number
  // inside the range but missing from the table gives null.
  if (message < MHM_FIRST_HOST_MESSAGE || message > MHM_LAST_HOST_MESSAGE) return nullptr;
  for (const HostOperation& entry : kHostOperations) {
    if (entry.code == message) return &entry;
  }
  return nullptr;
}

const char* MovieHost::messageName(UINT message) {
  // Host operations are looked up first, then control messages; any other message has no name.
  if (const HostOperation* entry = findHostOperation(message)) return entry->name;
  const ControlMessage* entry = findControlMessage(message);
  return entry ? entry->name : nullptr;
}

bool MovieHost::handleHostMessage(UINT message, LPARAM lParam, LRESULT* result) {
  if (const HostOperation* entry = findHostOperation(message)) {
    *result = (this->*entry->handler)(message, lParam);
    return true;
  }
  // A control message returns 1 once recognised. False tells the caller the message is not one of
  // the host's.
  if (!handleControlMessage(message, lParam)) return false;
  *result = 1;
  return true;
}

LRESULT MovieHost::onQueryInterface(UINT, LPARAM lParam) {
  struct Block {
    IID iid;
    void* object;
    HRESULT hr;
  }* block = reinterpret_cast<Block*>(lParam);
  if (!block) return 0;
  // The object pointer is cleared before the query, so a failed query or a missing control leaves
  // null.
  block->object = nullptr;
  // Without a control the answer is E_POINTER. The message itself always returns 0, and the result
  // is in the block.
  block->hr = control_ ? control_->QueryInterface(block->iid, &block->object) : E_POINTER;
  return 0;
}

LRESULT MovieHost::onMovieFromMemory(UINT message, LPARAM lParam) {
  // Without a control or a block the message returns 0; otherwise the registry's result is
  // returned as is.
  if (!control_ || !lParam) return 0;
  if (message == MHM_PUT_MOVIE_FROM_MEMORY) {
    const auto* block = reinterpret_cast<const PutMovieFromMemoryBlock*>(lParam);
    // The put form always passes load as false and layer 0; the load form passes the block's
    // layer.
    return loader_->movieRegistry().putMovieFromMemory(window_, block->data, block->size, false, 0);
  }
  const auto* block = reinterpret_cast<const LoadMovieFromMemoryBlock*>(lParam);
  return loader_->movieRegistry().putMovieFromMemory(window_, block->data, block->size, true,
                                                     block->layer);
}

LRESULT MovieHost::onGetFrameBitmap(UINT, LPARAM lParam) {
  // Without a place for the handle nobody could delete the bitmap: none is made.
  auto* bitmap = reinterpret_cast<HBITMAP*>(lParam);
  if (!bitmap) return 0;
  *bitmap = frameBitmap();
  // Returns 1 when a bitmap was made; the handle in *bitmap then belongs to the caller.
  return *bitmap != nullptr;
}

LRESULT MovieHost::onSetContextMenu(UINT, LPARAM lParam) {
  if (lParam) {
    // One 16-bit flag sets both the host's and the control's context-menu setting, and any nonzero
    // value turns them on. Without a block, neither setting changes, but 1 is still returned.
    contextMenuEnabled_ = controlContextMenuEnabled_ =
        *reinterpret_cast<const uint16_t*>(lParam) != 0;
  }
  return 1;
}

LRESULT MovieHost::onGetContextMenu(UINT, LPARAM lParam) {
  // Answered as 1 or 0 in 16 bits.
  if (lParam) *reinterpret_cast<uint16_t*>(lParam) = contextMenuEnabled_ ? 1 : 0;
  return 1;
}

LRESULT MovieHost::onSetOpacity(UINT, LPARAM lParam) {
  // One byte of opacity is read. The window is invalidated even when no value was given.
  if (lParam) opacity_ = *reinterpret_cast<const BYTE*>(lParam);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE);
  return 1;
}

LRESULT MovieHost::onGetOpacity(UINT, LPARAM lParam) {
  // Read back as a 32-bit value, although it was set from a single byte.
  if (lParam) *reinterpret_cast<int32_t*>(lParam) = opacity_;
  return 1;
}

LRESULT MovieHost::onMovieUsingStream(UINT message, LPARAM lParam) {
  if (message == MHM_PUT_MOVIE_USING_STREAM) {
    // For the put form the LPARAM is the IStream** itself rather than a block.
    return putMovieUsingStream(reinterpret_cast<IStream**>(lParam), false, 0);
  }
  const auto* block = reinterpret_cast<const LoadMovieUsingStreamBlock*>(lParam);
  // The load form's block carries the stream pointer and the layer; without a block it returns 0.
  return block ? putMovieUsingStream(block->stream, true, block->layer) : 0;
}

// CallFunction and SetReturnValue: only a control of version 8 or later takes them.
LRESULT MovieHost::onScriptCall(UINT message, LPARAM lParam) {
  if (!lParam) return 0;
  // Each form keeps hr at a different place in its block, so the pointer to it is picked first and
  // set to E_FAIL before any early return.
  HRESULT* hr = message == MHM_CALL_FUNCTION
                    ? &reinterpret_cast<CallFunctionBlock*>(lParam)->hr
                    : (message == MHM_SET_RETURN_VALUE_A
                           ? &reinterpret_cast<TextInBlock<char>*>(lParam)->hr
                           : &reinterpret_cast<TextInBlock<wchar_t>*>(lParam)->hr);
  *hr = E_FAIL;
  // Without a control, hr stays E_FAIL and the message returns 0.
  if (!flash()) return 0;
  // A control older than version 8 answers E_NOTIMPL.
  if (controlMajorVersion() < 8) {
    *hr = E_NOTIMPL;
    return 0;
  }
  if (message == MHM_CALL_FUNCTION) {
    auto* block = reinterpret_cast<CallFunctionBlock*>(lParam);
    // The response is cleared before the call, so the sender never sees an old pointer.
    block->response = nullptr;
    *hr = flash()->CallFunction(block->request, &block->response);
  } else if (message == MHM_SET_RETURN_VALUE_A) {
    *hr = flash()->SetReturnValue(InText(reinterpret_cast<TextInBlock<char>*>(lParam)->text));
  } else {
    *hr = flash()->SetReturnValue(InText(reinterpret_cast<TextInBlock<wchar_t>*>(lParam)->text));
  }
  // Returns 1 whenever the control was called, whatever hr it gave.
  return 1;
}

LRESULT MovieHost::putMovieUsingStream(IStream** stream, bool load, int layer) {
  if (!control_) {
    // Without a control, the caller's stream pointer, if one was given, is set to null, and 0 is
    // returned.
    if (stream) *stream = nullptr;
    return 0;
  }
  // The registry's bool becomes 1 or 0.
  return loader_->movieRegistry().putMovieUsingStream(window_, stream, load, layer) ? 1 : 0;
}

// --- entry points -----------------------------------------------------------------------------

HRESULT putWMode(HWND host, const wchar_t* mode) {
  // hr starts at E_FAIL, so a window that does not handle the message still yields a failure.
  TextInBlock<wchar_t> block{mode, E_FAIL};
  SendMessageW(host, MHM_PUT_WMODE_W, 0, reinterpret_cast<LPARAM>(&block));
  return block.hr;
}

HRESULT setReturnValue(HWND host, const wchar_t* value) {
  TextInBlock<wchar_t> block{value, E_FAIL};
  SendMessageW(host, MHM_SET_RETURN_VALUE_W, 0, reinterpret_cast<LPARAM>(&block));
  return block.hr;
}

HRESULT callFunction(HWND host, const wchar_t* request, wchar_t* buffer, int* length) {
  // A null request is sent as an empty BSTR, which this function frees.
  ScopedBstr requestText(SysAllocString(request ? request : L""));
  CallFunctionBlock block{requestText.get(), nullptr, E_FAIL};
  SendMessageW(host, MHM_CALL_FUNCTION, 0, reinterpret_cast<LPARAM>(&block));
  // The response is taken over right after the send, so it is freed on the failure path as well.
  ScopedBstr response(block.response);  // the caller frees the response
  if (FAILED(block.hr)) return block.hr;
  // Capping the size at INT_MAX - 1 keeps size + 1 within an int.
  const int size = static_cast<int>(std::min<UINT>(SysStringLen(response.get()), INT_MAX - 1));
  if (!buffer) {
    // With no buffer, only the needed length, terminator included, is reported.
    if (length) *length = size + 1;
  } else if (!length) {
    // With a buffer but no length, the whole response and its terminator are written, so the
    // buffer must be large enough.
    if (size) std::memcpy(buffer, response.get(), size * sizeof(wchar_t));
    buffer[size] = 0;
  } else {
    // With both, at most *length characters are written, and a negative length counts as 0. For a
    // response "hello" (size 5), *length 3 copies "hel" with no terminator and leaves 3. *length
    // 10 copies all five characters and the terminator and leaves 6.
    const int count = std::min(size + 1, std::max(*length, 0));
    const int fromResponse = std::min(count, size);
    if (fromResponse) std::memcpy(buffer, response.get(), fromResponse * sizeof(wchar_t));
    if (count == size + 1) buffer[size] = 0;  // whole response: its terminator too
    *length = count;
  }
  return S_OK;
}

}  // namespace nxr
