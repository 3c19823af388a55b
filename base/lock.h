// A critical section and its scoped holder.
#pragma once

#include <windows.h>

namespace nxr {

// Owns a CRITICAL_SECTION from construction to destruction; copying is deleted because the section
// must stay at one address while in use.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void enter() { EnterCriticalSection(&section_); }
  void leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

class SectionGuard {
 public:
  // Enters on construction and leaves on destruction, so every exit from the scope leaves the
  // section; the section must outlive the guard.
  explicit SectionGuard(CriticalSection& section) : section_(section) { section_.enter(); }
  ~SectionGuard() { section_.leave(); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace nxr
