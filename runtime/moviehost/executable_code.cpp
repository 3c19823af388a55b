/*
 * Owns one block of read-write-execute pages holding machine code built by the thunk encoders:
 * create allocates the pages, copies the code in and flushes the instruction cache, and the
 * destructor releases the pages.
 */
#include "moviehost/executable_code.h"

#include <cstring>
#include <new>

namespace nxr {

std::unique_ptr<ExecutableCode> ExecutableCode::create(const std::vector<uint8_t>& code) {
  // VirtualAlloc rounds the size up to whole pages; an empty code vector makes it fail, and create
  // then returns null.
  void* memory = VirtualAlloc(nullptr, code.size(), MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  if (!memory) return nullptr;
  std::memcpy(memory, code.data(), code.size());
  // Flushing after the copy keeps the processor from running stale instructions at these
  // addresses.
  FlushInstructionCache(GetCurrentProcess(), memory, code.size());
  auto owner = std::unique_ptr<ExecutableCode>(new (std::nothrow) ExecutableCode(memory));
  // When the owner object cannot be allocated, the pages are released here, since nothing else
  // would free them.
  if (!owner) VirtualFree(memory, 0, MEM_RELEASE);
  return owner;
}

ExecutableCode::~ExecutableCode() { VirtualFree(memory_, 0, MEM_RELEASE); }

std::unique_ptr<ExecutableCode> makeImportStub(void* context, FARPROC realFunction,
                                               FARPROC replacement, int argumentCount) {
  return ExecutableCode::create(
      encodeImportStub(kNativeThunkMachine, reinterpret_cast<uintptr_t>(context),
                       reinterpret_cast<uintptr_t>(realFunction),
                       reinterpret_cast<uintptr_t>(replacement), argumentCount));
}

std::unique_ptr<ExecutableCode> makeWindowThunk(void* object, FARPROC target, int argumentCount) {
  return ExecutableCode::create(
      encodeWindowThunk(kNativeThunkMachine, reinterpret_cast<uintptr_t>(object),
                        reinterpret_cast<uintptr_t>(target), argumentCount));
}

}  // namespace nxr
