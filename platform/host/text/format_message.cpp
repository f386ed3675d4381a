// FormatMessageW: picks the template (a string or the system message table),
// expands it, and hands the text back in the caller's or a new buffer.
#include <algorithm>
#include <cstring>
#include <optional>

#include "text/message_table.h"
#include "text/message_template.h"
#include "win/kernel.h"

namespace winhost {
namespace {

constexpr win::WORD kLangNeutral = 0x00;
constexpr win::WORD kLangEnglish = 0x09;

// The system table speaks English; "no preference" and English variants find it.
bool SystemHasLanguage(win::DWORD language_id) {
  // Only the low ten bits, the primary language, are compared. So 0x0809 matches as 0x09, and any
  // sublanguage of neutral or English finds the table.
  const win::WORD primary = language_id & 0x3FF;
  return primary == kLangNeutral || primary == kLangEnglish;
}

std::optional<std::u16string_view> PickTemplate(win::DWORD flags, const void* source, win::DWORD id,
                                                win::DWORD language) {
  // A template string takes priority over FORMAT_MESSAGE_FROM_SYSTEM and is read up to its first
  // NUL.
  if (flags & win::FORMAT_MESSAGE_FROM_STRING) {
    if (!source) {
      win::SetLastError(win::ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    return std::u16string_view(static_cast<const char16_t*>(source));
  }
  if (!(flags & win::FORMAT_MESSAGE_FROM_SYSTEM)) {
    // Message tables of other modules are not carried on the host.
    win::SetLastError((flags & win::FORMAT_MESSAGE_FROM_HMODULE) ? win::ERROR_RESOURCE_TYPE_NOT_FOUND
                                                                 : win::ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if (!SystemHasLanguage(language)) {
    win::SetLastError(win::ERROR_RESOURCE_LANG_NOT_FOUND);
    return std::nullopt;
  }
  // message_id goes to the table as given; the table itself folds Win32-facility HRESULTs.
  const auto text = SystemMessageText(id);
  if (!text) win::SetLastError(win::ERROR_MR_MID_NOT_FOUND);
  return text;
}

win::DWORD Deliver(const std::u16string& text, win::DWORD flags, win::LPWSTR buffer, win::DWORD size) {
  if (flags & win::FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, the buffer argument is really the address of a pointer
    // that receives new LocalAlloc memory, and size is a minimum length in units.
    auto** target = reinterpret_cast<win::LPWSTR*>(buffer);
    const std::size_t units = std::max<std::size_t>(text.size() + 1, size);
    auto* memory = static_cast<win::LPWSTR>(win::LocalAlloc(0, units * sizeof(char16_t)));
    if (!memory) return 0;
    std::memcpy(memory, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    *target = memory;
    // The count returned excludes the terminator, as it does in the caller-buffer branch.
    return static_cast<win::DWORD>(text.size());
  }
  if (text.size() + 1 > size) {
    // The part that fits is still handed back, terminated.
    if (size > 0) {
      // A 20-unit text with size 10 leaves its first 9 units and a NUL, yet the call still reports
      // failure.
      std::memcpy(buffer, text.data(), (size - 1) * sizeof(char16_t));
      buffer[size - 1] = u'\0';
    }
    win::SetLastError(win::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return static_cast<win::DWORD>(text.size());
}

}  // namespace
}  // namespace winhost

namespace win {

DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  using namespace winhost;
  // Checked even when allocating, because the pointer held there is written through.
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Cleared before any failure can return, so the caller's pointer stays null unless text is
  // delivered.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<LPWSTR*>(buffer) = nullptr;
  const auto source_text = PickTemplate(flags, source, message_id, language_id);
  if (!source_text) return 0;
  // FORMAT_MESSAGE_ARGUMENT_ARRAY reads the same pointer as an array of DWORD_PTR instead of as a
  // va_list.
  InsertArguments inserts = !arguments ? InsertArguments()
                            : (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
                                ? InsertArguments(reinterpret_cast<const DWORD_PTR*>(arguments))
                                : InsertArguments(arguments);
  // The masked low bits give the line width, or 0 for none.
  const TemplateOptions options{(flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK};
  const auto expanded = ExpandTemplate(*source_text, options, inserts);
  if (const auto* error = std::get_if<DWORD>(&expanded)) {
    SetLastError(*error);
    return 0;
  }
  const std::u16string& text = std::get<std::u16string>(expanded);
  // A template such as "%0" expands to nothing, and that counts as a failure.
  if (text.empty()) {
    SetLastError(ERROR_NO_WORK_DONE);
    return 0;
  }
  return Deliver(text, flags, buffer, size);
}

}  // namespace win
