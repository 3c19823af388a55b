/* desktop.exe READY-FILE: holds Wine's desktop open for a whole test run in the i386 guest
   (scripts/guest32/run starts it before the first test and ends it after the last).

   Wine starts its desktop process (explorer.exe /desktop) for the first program that needs a
   window, gives it a fixed 10 seconds to come up, and closes it again soon after the last program
   on the desktop has ended. Under emulation, and more so on a busy host, the start can take longer
   than that: the program then gets no window at all ("The explorer process failed to start"), and
   every test program that came after an idle moment paid for a new start. This program creates a
   hidden window, which starts the desktop, writes READY-FILE (a Windows path) once it has it, and
   then stays until it is ended, so that the desktop is up before the first test and stays up.
   Exits with 1 when the window cannot be created, so that the caller can try again. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)show;
  HWND window = CreateWindowExA(0, "STATIC", "nxr guest desktop", WS_POPUP, 0, 0, 1, 1, NULL, NULL,
                                instance, NULL);
  if (!window) return 1;
  HANDLE ready = CreateFileA(commandLine, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready == INVALID_HANDLE_VALUE) return 2;
  CloseHandle(ready);
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
