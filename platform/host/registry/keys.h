// The machine's registry: keys and values under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, with the 32-bit and 64-bit views of a 64-bit machine,
// kept under WINHOST_ROOT/registry.  Key names are compared without regard
// to case; a value named "" is the key's default value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace winhost::registry {

enum class Root { LocalMachine, CurrentUser };

/// Default is the calling process's own view: 32-bit for a process under
/// emulation (WINHOST_WOW64), else 64-bit.
enum class View { Default, Bits32, Bits64 };

constexpr win::DWORD REG_NONE = 0;
constexpr win::DWORD REG_SZ = 1;
constexpr win::DWORD REG_EXPAND_SZ = 2;
constexpr win::DWORD REG_BINARY = 3;
constexpr win::DWORD REG_DWORD = 4;
constexpr win::DWORD REG_MULTI_SZ = 7;
constexpr win::DWORD REG_QWORD = 11;

struct Value {
  win::DWORD type = REG_SZ;
  std::u16string text;              ///< REG_SZ, REG_EXPAND_SZ; REG_MULTI_SZ entries joined by u'\0'
  std::uint64_t number = 0;         ///< REG_DWORD, REG_QWORD
  std::vector<std::uint8_t> bytes;  ///< REG_BINARY and REG_NONE

  static Value String(std::u16string text, win::DWORD type = REG_SZ);
  static Value Dword(std::uint32_t number);
  static Value Binary(std::vector<std::uint8_t> bytes);
};

/// The key as stored: backslash-separated, without empty parts, and for the
/// 32-bit view of a 64-bit machine HKLM\Software\X becomes
/// HKLM\Software\WOW6432Node\X.
std::u16string StoredKey(Root root, std::u16string_view key, View view);

win::UINT CreateKey(Root root, std::u16string_view key, View view = View::Default);
bool KeyExists(Root root, std::u16string_view key, View view = View::Default);
/// Removes the key with all its subkeys; ERROR_FILE_NOT_FOUND when missing.
win::UINT DeleteKey(Root root, std::u16string_view key, View view = View::Default);

/// Creates the key when needed.
win::UINT SetValue(Root root, std::u16string_view key, std::u16string_view name, const Value& value,
                   View view = View::Default);
/// ERROR_FILE_NOT_FOUND when the key or the value is missing.
win::UINT GetValue(Root root, std::u16string_view key, std::u16string_view name, Value* value,
                   View view = View::Default);
win::UINT DeleteValue(Root root, std::u16string_view key, std::u16string_view name, View view = View::Default);

/// Names of the direct subkeys and of the values of a key, as stored.
std::vector<std::u16string> SubKeys(Root root, std::u16string_view key, View view = View::Default);
std::vector<std::u16string> ValueNames(Root root, std::u16string_view key, View view = View::Default);

}  // namespace winhost::registry
