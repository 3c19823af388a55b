// Reading a protected value from the project record: kind 1 then cipher bytes kept as they are,
// otherwise a project text that is enciphered at once.
#pragma once

#include "format/cipher/secure_value.h"

namespace nxr {

class PayloadReader;

bool readSecureValue(PayloadReader& reader, SecureValue& value);

}  // namespace nxr
