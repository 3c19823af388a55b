// Conversions between the runtime's UTF-16 texts and the system's 8-bit code page, for the ANSI
// entry points of Windows and of the control's containers. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace nxr {

std::u16string ansiToWide(std::string_view text);
// Up to the terminating zero; NULL reads as empty.
std::u16string ansiToWide(const char* text);

// Characters the code page lacks become its default character.
std::string wideToAnsi(std::u16string_view text);
// Up to the terminating zero; NULL reads as empty.
std::string wideToAnsi(const wchar_t* text);

}  // namespace nxr
