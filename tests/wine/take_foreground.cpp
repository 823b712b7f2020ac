// A stand-in for an update or messenger window that comes to the front while a test runs: a
// Windows program that opens a small topmost window in the corner of the screen and takes the
// foreground, and with it the keyboard, from whatever window had it. The end-to-end tests run
// it under Wine beside the program, which must notice that its window lost the keyboard.
//
//   take_foreground.exe <milliseconds>
//
// "foreground taken" on standard error says that the window is in front and has the keyboard;
// should the foreground go elsewhere during the hold, the window takes it back once ("foreground
// taken back"). After <milliseconds> the window closes, "foreground given up" follows, and the
// exit code is 0.
// Exit code 1: the window could not be made or never got the foreground within 5 s.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The driver reads these lines from a file while the program runs: each goes out whole at once.
void Say(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

// Handles the window's messages for `ms` milliseconds.
void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Say("usage: take_foreground.exe <milliseconds>");
    return 1;
  }
  const DWORD hold_ms = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"TakeForeground";
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&window_class);
  // A notification's place and size: the top right corner of the screen.
  const int width = 320, height = 120;
  const int x = GetSystemMetrics(SM_CXSCREEN) - width - 10;
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST, L"TakeForeground", L"Notification", WS_POPUP | WS_BORDER, x,
                      10, width, height, nullptr, nullptr, instance, nullptr);
  if (!window) {
    Say("cannot make the window: error " + std::to_string(GetLastError()));
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  for (int attempt = 0; GetForegroundWindow() != window; ++attempt) {
    if (attempt == 50) {
      Say("the window never got the foreground");
      return 1;
    }
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);
    PumpFor(100);
  }
  Say("foreground taken");
  // A program that asks for the foreground back once after losing it may win it: take it back,
  // once, as an insistent window would, so that the hold lasts.
  bool taken_back = false;
  for (DWORD held = 0; held < hold_ms; held += 50) {
    PumpFor(50);
    if (!taken_back && GetForegroundWindow() != window) {
      taken_back = true;
      SetForegroundWindow(window);
      SetFocus(window);
      Say("foreground taken back");
    }
  }
  DestroyWindow(window);
  PumpFor(100);
  Say("foreground given up");
  return 0;
}
