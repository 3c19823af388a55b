// The case mappings String.toUpperCase and toLowerCase apply to each code unit.
#pragma once

namespace nxr::avm1 {

char16_t toUpperCaseChar(char16_t c);
char16_t toLowerCaseChar(char16_t c);

}  // namespace nxr::avm1
