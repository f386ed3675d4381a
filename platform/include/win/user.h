// User-interface services: message boxes and the thread's message queue.
// On the host, boxes are drawn on the terminal or answered from a script
// (WINHOST_UI, WINHOST_ANSWERS, WINHOST_TRANSCRIPT).
#pragma once

#include "win/types.h"

namespace win {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

constexpr INT IDOK = 1;
constexpr INT IDCANCEL = 2;
constexpr INT IDABORT = 3;
constexpr INT IDRETRY = 4;
constexpr INT IDIGNORE = 5;
constexpr INT IDYES = 6;
constexpr INT IDNO = 7;

/// Shows a modal box and returns the button pressed (0 on failure).
INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

struct MSG {
  HWND hwnd;
  UINT message;
};
constexpr UINT PM_NOREMOVE = 0;
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);

HWND GetForegroundWindow();

/// Current user's account name (256 characters at most).
BOOL GetUserNameW(LPWSTR buffer, DWORD* size);

}  // namespace win
