// 32-bit Windows enters the runtime (window procedures, hooks, thread entries, COM methods,
// exports) with a stack aligned only to 4 bytes, while GCC for i686 assumes 16 on entry unless
// told otherwise. The i686 build therefore assumes 4 everywhere: a function that keeps 16-byte
// data (SSE values) on its stack aligns its own frame. These tests enter such a function from a
// caller that leaves the stack at each 4-byte offset, as a system caller may.
#include <gtest/gtest.h>

#include <cstdint>

extern "C" uintptr_t nxrCallWithStackOffset(uintptr_t (*function)(void*), void* context,
                                            uint32_t offset);

// Calls function(context) with the stack pointer at the given offset from a 16-byte boundary at
// the call (0 is what the System V and GCC conventions keep; 4, 8 and 12 happen on Windows).
asm(R"(
    .text
    .globl _nxrCallWithStackOffset
_nxrCallWithStackOffset:
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %edx
    movl 16(%ebp), %ecx
    andl $-16, %esp
    subl $28, %esp
    addl %ecx, %esp
    pushl %edx
    call *%eax
    movl %ebp, %esp
    popl %ebp
    ret
)");

namespace nxr {
namespace {

// The address as a number the compiler cannot reason about: it would otherwise take the alignment
// it assumes for granted and fold the checks below to constants.
uintptr_t opaqueAddress(const volatile void* pointer) {
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  asm("" : "+r"(address));
  return address;
}

// Where a 16-byte aligned local of a function entered with that stack ends up, modulo 16.
__attribute__((noinline)) uintptr_t alignedLocalOffset(void* context) {
  alignas(16) volatile unsigned char block[16];
  block[0] = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(context));
  return opaqueAddress(block) & 15;
}

// The same for an SSE value kept on the stack with an aligned move, as the compiler keeps SSE
// values: at an unaligned address the move faults.
__attribute__((noinline, target("sse2"))) uintptr_t sseLocalOffset(void* context) {
  alignas(16) unsigned char block[16];
  asm volatile("pxor %%xmm0, %%xmm0\n\tmovdqa %%xmm0, %0" : "=m"(block) : : "xmm0");
  block[0] ^= static_cast<unsigned char>(reinterpret_cast<uintptr_t>(context));
  return opaqueAddress(block) & 15;
}

TEST(StackAlignment, AlignedLocalsOfFunctionsEnteredWithAFourByteAlignedStack) {
  int context = 0;
  for (uint32_t offset : {0u, 4u, 8u, 12u}) {
    EXPECT_EQ(nxrCallWithStackOffset(alignedLocalOffset, &context, offset), 0u)
        << "stack offset " << offset;
  }
}

// Without the alignment this one does not fail but faults, ending the program.
TEST(StackAlignment, SseValuesOfFunctionsEnteredWithAFourByteAlignedStack) {
  int context = 0;
  for (uint32_t offset : {0u, 4u, 8u, 12u}) {
    EXPECT_EQ(nxrCallWithStackOffset(sseLocalOffset, &context, offset), 0u)
        << "stack offset " << offset;
  }
}

}  // namespace
}  // namespace nxr
