// The private messages that drive a host window, the notifications it raises, their parameter
// blocks, and the names of the registered messages. Every block is owned by the sender; texts
// are zero-terminated in the message's character set and NULL counts as empty.
#pragma once

#include <windows.h>
// (the system headers below need windows.h first)
#include <objidl.h>
#include <oleauto.h>

#include <cstdint>

namespace nxr {

// Host operations.
enum : UINT {
  MHM_QUERY_INTERFACE = 0x1401,
  MHM_PUT_MOVIE_FROM_MEMORY = 0x1402,
  MHM_LOAD_MOVIE_FROM_MEMORY = 0x1403,
  MHM_GET_FRAME_BITMAP = 0x1404,
  MHM_SET_CONTEXT_MENU = 0x1405,
  MHM_GET_CONTEXT_MENU = 0x1406,
  MHM_SET_OPACITY = 0x1408,
  MHM_GET_OPACITY = 0x1409,
  MHM_PUT_MOVIE_USING_STREAM = 0x140A,
  MHM_LOAD_MOVIE_USING_STREAM = 0x140B,
  MHM_CALL_FUNCTION = 0x140C,
  MHM_SET_RETURN_VALUE_A = 0x140E,
  MHM_SET_RETURN_VALUE_W = 0x140F,
  MHM_FIRST_HOST_MESSAGE = MHM_QUERY_INTERFACE,
  MHM_LAST_HOST_MESSAGE = MHM_SET_RETURN_VALUE_W,
};

// Control operations: the properties and methods of IShockwaveFlash one to one. An operation
// with text arguments has an A variant (system code page) and, one number higher, a W variant.
enum : UINT {
  MHM_SET_ZOOM_RECT = 0x1500,
  MHM_ZOOM = 0x1501,
  MHM_PAN = 0x1502,
  MHM_PLAY = 0x1503,
  MHM_STOP = 0x1504,
  MHM_BACK = 0x1505,
  MHM_FORWARD = 0x1506,
  MHM_REWIND = 0x1507,
  MHM_STOP_PLAY = 0x1508,
  MHM_GOTO_FRAME = 0x1509,
  MHM_CURRENT_FRAME = 0x150A,
  MHM_IS_PLAYING = 0x150B,
  MHM_PERCENT_LOADED = 0x150C,
  MHM_FRAME_LOADED = 0x150D,
  MHM_FLASH_VERSION = 0x150E,
  MHM_LOAD_MOVIE_A = 0x150F,
  MHM_LOAD_MOVIE_W = 0x1510,
  MHM_TGOTO_FRAME_A = 0x1511,
  MHM_TGOTO_FRAME_W = 0x1512,
  MHM_TGOTO_LABEL_A = 0x1513,
  MHM_TGOTO_LABEL_W = 0x1514,
  MHM_TCURRENT_FRAME_A = 0x1515,
  MHM_TCURRENT_FRAME_W = 0x1516,
  MHM_TCURRENT_LABEL_A = 0x1517,
  MHM_TCURRENT_LABEL_W = 0x1518,
  MHM_TPLAY_A = 0x1519,
  MHM_TPLAY_W = 0x151A,
  MHM_TSTOP_PLAY_A = 0x151B,
  MHM_TSTOP_PLAY_W = 0x151C,
  MHM_SET_VARIABLE_A = 0x151D,
  MHM_SET_VARIABLE_W = 0x151E,
  MHM_GET_VARIABLE_A = 0x151F,
  MHM_GET_VARIABLE_W = 0x1520,
  MHM_TSET_PROPERTY_A = 0x1521,
  MHM_TSET_PROPERTY_W = 0x1522,
  MHM_TGET_PROPERTY_A = 0x1523,
  MHM_TGET_PROPERTY_W = 0x1524,
  MHM_TCALL_FRAME_A = 0x1525,
  MHM_TCALL_FRAME_W = 0x1526,
  MHM_TCALL_LABEL_A = 0x1527,
  MHM_TCALL_LABEL_W = 0x1528,
  MHM_TSET_PROPERTY_NUM_A = 0x1529,
  MHM_TSET_PROPERTY_NUM_W = 0x152A,
  MHM_TGET_PROPERTY_NUM_A = 0x152B,
  MHM_TGET_PROPERTY_NUM_W = 0x152C,
  MHM_TGET_PROPERTY_AS_NUMBER_A = 0x152D,
  MHM_TGET_PROPERTY_AS_NUMBER_W = 0x152E,
  MHM_GET_READY_STATE = 0x152F,
  MHM_GET_TOTAL_FRAMES = 0x1530,
  MHM_PUT_PLAYING = 0x1531,
  MHM_GET_PLAYING = 0x1532,
  MHM_PUT_QUALITY = 0x1533,
  MHM_GET_QUALITY = 0x1534,
  MHM_PUT_SCALE_MODE = 0x1535,
  MHM_GET_SCALE_MODE = 0x1536,
  MHM_PUT_ALIGN_MODE = 0x1537,
  MHM_GET_ALIGN_MODE = 0x1538,
  MHM_PUT_BACKGROUND_COLOR = 0x1539,
  MHM_GET_BACKGROUND_COLOR = 0x153A,
  MHM_PUT_LOOP = 0x153B,
  MHM_GET_LOOP = 0x153C,
  MHM_PUT_MOVIE_A = 0x153D,
  MHM_PUT_MOVIE_W = 0x153E,
  MHM_GET_MOVIE_A = 0x153F,
  MHM_GET_MOVIE_W = 0x1540,
  MHM_PUT_FRAME_NUM = 0x1541,
  MHM_GET_FRAME_NUM = 0x1542,
  MHM_PUT_WMODE_A = 0x1543,
  MHM_PUT_WMODE_W = 0x1544,
  MHM_GET_WMODE_A = 0x1545,
  MHM_GET_WMODE_W = 0x1546,
  MHM_PUT_SALIGN_A = 0x1547,
  MHM_PUT_SALIGN_W = 0x1548,
  MHM_GET_SALIGN_A = 0x1549,
  MHM_GET_SALIGN_W = 0x154A,
  MHM_PUT_MENU = 0x154B,
  MHM_GET_MENU = 0x154C,
  MHM_PUT_BASE_A = 0x154D,
  MHM_PUT_BASE_W = 0x154E,
  MHM_GET_BASE_A = 0x154F,
  MHM_GET_BASE_W = 0x1550,
  MHM_PUT_SCALE_A = 0x1551,
  MHM_PUT_SCALE_W = 0x1552,
  MHM_GET_SCALE_A = 0x1553,
  MHM_GET_SCALE_W = 0x1554,
  MHM_PUT_DEVICE_FONT = 0x1555,
  MHM_GET_DEVICE_FONT = 0x1556,
  MHM_PUT_EMBED_MOVIE = 0x1557,
  MHM_GET_EMBED_MOVIE = 0x1558,
  MHM_PUT_BGCOLOR_A = 0x1559,
  MHM_PUT_BGCOLOR_W = 0x155A,
  MHM_GET_BGCOLOR_A = 0x155B,
  MHM_GET_BGCOLOR_W = 0x155C,
  MHM_PUT_QUALITY2_A = 0x155D,
  MHM_PUT_QUALITY2_W = 0x155E,
  MHM_GET_QUALITY2_A = 0x155F,
  MHM_GET_QUALITY2_W = 0x1560,
  MHM_PUT_SWREMOTE_A = 0x1561,
  MHM_PUT_SWREMOTE_W = 0x1562,
  MHM_GET_SWREMOTE_A = 0x1563,
  MHM_GET_SWREMOTE_W = 0x1564,
  MHM_PUT_FLASH_VARS_5_A = 0x1565,
  MHM_PUT_FLASH_VARS_5_W = 0x1566,
  MHM_GET_FLASH_VARS_5_A = 0x1567,
  MHM_GET_FLASH_VARS_5_W = 0x1568,
  MHM_PUT_FLASH_VARS_A = 0x1569,
  MHM_PUT_FLASH_VARS_W = 0x156A,
  MHM_GET_FLASH_VARS_A = 0x156B,
  MHM_GET_FLASH_VARS_W = 0x156C,
  MHM_PUT_ALLOW_SCRIPT_ACCESS_A = 0x156D,
  MHM_PUT_ALLOW_SCRIPT_ACCESS_W = 0x156E,
  MHM_GET_ALLOW_SCRIPT_ACCESS_A = 0x156F,
  MHM_GET_ALLOW_SCRIPT_ACCESS_W = 0x1570,
  MHM_PUT_MOVIE_DATA_A = 0x1571,
  MHM_PUT_MOVIE_DATA_W = 0x1572,
  MHM_GET_MOVIE_DATA_A = 0x1573,
  MHM_GET_MOVIE_DATA_W = 0x1574,
  MHM_FIRST_CONTROL_MESSAGE = MHM_SET_ZOOM_RECT,
  MHM_LAST_CONTROL_MESSAGE = MHM_GET_MOVIE_DATA_W,
};

// Notifications (WM_NOTIFY codes).
enum : UINT {
  MHN_FSCOMMAND_W = 0x12FD,
  MHN_FSCOMMAND_A = 0x12FE,
  MHN_PROGRESS = 0x12FF,
  MHN_READY_STATE_CHANGE = 0x1300,
  MHN_PAINT_STAGE = 0x13F5,
  MHN_INVALIDATE = 0x13F6,
  MHN_FRAME_BITS = 0x13F7,
  MHN_LOAD_EXTERNAL_RESOURCE_EX_W = 0x13F8,
  MHN_LOAD_EXTERNAL_RESOURCE_EX_A = 0x13F9,
  MHN_FLASHCALL_W = 0x13FA,
  MHN_FLASHCALL_A = 0x13FB,
  MHN_LOAD_EXTERNAL_RESOURCE_W = 0x13FC,
  MHN_LOAD_EXTERNAL_RESOURCE_A = 0x13FD,
};

inline constexpr char kSetEventListenerMessage[] =
    "DEF_PRIVATE_MESSAGE__SET_EVENT_LISTENER__cfde450f-A1B5-422b-AC7E-AFCD35AB3671";
inline constexpr char kCallLoadExternalResourceMessage[] =
    "DEF_PRIVATE_MESSAGE__CALL_LOAD_EXTERNAL_RESOURCE__4006D732-0800-4a8e-BD45-8D7A153facf0";
inline constexpr char kGetObjectPointerMessage[] =
    "DEF_PRIVATE_MESSAGE__GET_OBJECT_PTR__A4679BFB-0972-46ae-A032-1A46711970F9";

// Blocks of the control operations with text arguments.
template <typename Char>
struct TextInBlock {  // Movie put, WMode put, Base put, ...
  const Char* text;
  HRESULT hr;
};
template <typename Char>
struct TextOutBlock {  // Movie get, Base get, ...: length in characters with the terminator
  Char* buffer;
  int32_t length;
  HRESULT hr;
};
template <typename Char>
struct LoadMovieBlock {
  int32_t layer;
  const Char* url;
  HRESULT hr;
};
struct ValueBlock {  // value in or value out
  int32_t value;
  HRESULT hr;
};

// More blocks of the control operations.
struct HrBlock {
  HRESULT hr;
};
struct ZoomRectBlock {
  int32_t left, top, right, bottom;
  HRESULT hr;
};
struct PanBlock {
  int32_t x, y, mode;
  HRESULT hr;
};
struct FrameLoadedBlock {
  int32_t frame;
  int32_t loaded;
  HRESULT hr;
};
template <typename C>
struct TextValueBlock {
  const C* text;
  int32_t value;
  HRESULT hr;
};
template <typename C>
struct TwoTextBlock {
  const C* first;
  const C* second;
  HRESULT hr;
};
template <typename C>
struct TextTextOutBlock {
  const C* text;
  C* buffer;
  int32_t length;
  HRESULT hr;
};
template <typename C>
struct PropertyTextBlock {
  const C* target;
  int32_t property;
  const C* value;
  HRESULT hr;
};
template <typename C>
struct PropertyTextOutBlock {
  const C* target;
  int32_t property;
  C* buffer;
  int32_t length;
  HRESULT hr;
};
template <typename C>
struct PropertyNumberBlock {
  const C* target;
  int32_t property;
  double number;
  HRESULT hr;
};

struct CallFunctionBlock {
  BSTR request;
  BSTR response;
  HRESULT hr;
};

// MHM_LOAD_MOVIE_FROM_MEMORY, MHM_PUT_MOVIE_FROM_MEMORY (the latter without the layer).
struct PutMovieFromMemoryBlock {
  const void* data;
  uint32_t size;
};
struct LoadMovieFromMemoryBlock {
  int32_t layer;
  const void* data;
  uint32_t size;
};
struct LoadMovieUsingStreamBlock {
  int32_t layer;
  IStream** stream;
};

// The registered message CALL_LOAD_EXTERNAL_RESOURCE: a resource relative to an in-memory movie.
// A receiver that supplies it writes into `stream` (keeping a reference of its own when it writes
// later) and sets `handled`.
struct LoadExternalResourceRequest {
  const wchar_t* url;
  char* ansiUrl;  // filled by the host for its ANSI notifications
  IStream* stream;
  BOOL handled;
};

}  // namespace nxr
