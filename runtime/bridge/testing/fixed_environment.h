// The machine of the declaration tests and of the bridge movie's stand-in runtime: a program in
// a folder with a space, a 1024 x 768 screen and no folder for CSIDL 0x2F.
#pragma once

#include "bridge/declarations.h"

namespace nxr::testing {

inline DeclarationEnvironment fixedEnvironment() {
  DeclarationEnvironment env;
  env.executablePath = u"C:\\Program Files\\Demo App\\demo.exe";
  env.screenWidth = 1024;
  env.screenHeight = 768;
  env.tempPath = u"C:\\users\\tester\\Temp\\";
  env.specialFolders = {
      {0x02, u"C:\\users\\tester\\Start Menu\\Programs"},
      {0x26, u"C:\\Program Files"},
      {0x24, u"C:\\windows"},
      {0x25, u"C:\\windows\\system32"},
      {0x00, u"C:\\users\\tester\\Desktop"},
      {0x05, u"C:\\users\\tester\\Documents"},
      {0x06, u"C:\\users\\tester\\Favorites"},
      {0x07, u"C:\\users\\tester\\Start Menu\\Programs\\Startup"},
      {0x08, u"C:\\users\\tester\\Recent"},
      {0x14, u"C:\\windows\\Fonts"},
      {0x22, u"C:\\users\\tester\\History"},
      {0x21, u"C:\\users\\tester\\Cookies"},
      {0x13, u"C:\\users\\tester\\NetHood"},
      {0x0B, u"C:\\users\\tester\\Start Menu"},
      {0x1A, u"C:\\users\\tester\\AppData\\Roaming"},
      {0x23, u"C:\\ProgramData"},
      {0x17, u"C:\\ProgramData\\Programs"},
      {0x16, u"C:\\ProgramData\\Start Menu"},
      {0x18, u"C:\\ProgramData\\Startup"},
  };
  return env;
}

}  // namespace nxr::testing
