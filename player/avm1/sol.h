// The .sol file of a shared object: a header ("TCSO"), the object's name, the AMF version and
// the members of its `data` object as AMF0 name/value pairs. Reading is bounded in every size
// and in nesting, since the files may have been written by anyone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "object.h"

namespace nxr::avm1 {

class Engine;

struct SolLimits {
  size_t maxFileBytes = 16u << 20;
  int maxDepth = 64;             // nested objects and arrays
  size_t maxObjects = 1u << 16;  // objects and arrays in one file
};

// Encodes `data`'s own enumerable members (functions and clips are left out, as the reference
// player does). Reads raw property storage only: no script runs. False when the nesting is
// deeper than the limit allows.
bool encodeSol(StringView name, Object* data, std::vector<uint8_t>& out,
               const SolLimits& limits = {});

// Decodes a file into fresh objects made by `engine`, setting the members on `data`. On a
// malformed file returns false and leaves `data` untouched.
bool decodeSol(Engine& engine, std::span<const uint8_t> bytes, Object* data, String* name = nullptr,
               const SolLimits& limits = {});

// The folders and file name (the last part, ending ".sol") a storage key names, as UTF-8 parts
// safe on every file system: separators, drive letters, device characters and controls become
// '_'. False for a key with an empty, "." or ".." part, which could leave the storage folder.
bool storageParts(StringView key, std::vector<std::string>& parts);

}  // namespace nxr::avm1
