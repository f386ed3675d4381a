// Message texts from the string table and the system's message table, and
// the run's single way of turning a result code into a box or silence.
// Holds no OS code.
#include <algorithm>
#include <array>

#include "common/hresult.h"
#include "setup/setup_run.h"
#include "setup/text_buffer.h"
#include "win/kernel.h"
#include "win/user.h"

namespace setup {

namespace {

/// Takes over a text that the message formatter allocated.
std::u16string TakeFormatterText(win::LPWSTR text, win::DWORD length) {
  std::u16string result;
  if (text && length > 0) result.assign(text, length);
  if (text) win::LocalFree(text);
  return result;
}

enum class Report { Silent, Information, Error };

struct ReportRule {
  win::DWORD code;
  Report report;
};

// Classified by the low 16 bits, whatever the facility.
constexpr std::array<ReportRule, 6> kReportRules{{
    {win::ERROR_INSTALL_USEREXIT, Report::Silent},
    {win::ERROR_REQUEST_ABORTED, Report::Silent},
    {win::ERROR_CANCELLED, Report::Silent},
    {win::ERROR_SUCCESS_REBOOT_REQUIRED, Report::Information},
    {win::ERROR_SUCCESS_RESTART_REQUIRED, Report::Information},
    {win::ERROR_SUCCESS_REBOOT_INITIATED, Report::Information},
}};

Report Classify(win::HRESULT hr) {
  for (const ReportRule& rule : kReportRules)
    if (rule.code == common::HRESULT_CODE(hr)) return rule.report;
  return Report::Error;
}

}  // namespace

std::u16string LoadResourceText(win::UINT id) {
  ResourceTextBuffer text;
  const win::INT length = win::LoadStringW(win::GetModuleHandleW(nullptr), id, text.data(), ResourceTextBuffer::kSize);
  return length > 0 ? text.str() : std::u16string();
}

std::u16string FormatResourceString(win::UINT id, std::initializer_list<std::u16string_view> inserts) {
  const std::u16string pattern = LoadResourceText(id);
  if (pattern.empty()) return {};

  // The formatter reads inserts by number; every number it may ask for has
  // an entry, so a template that names more inserts than it was given reads
  // an empty text instead of memory beyond the list.
  constexpr std::size_t kMaxInserts = 99;
  std::vector<std::u16string> texts(inserts.begin(), inserts.end());
  texts.resize(std::max(texts.size(), kMaxInserts));
  std::vector<win::DWORD_PTR> arguments;
  for (const std::u16string& text : texts) arguments.push_back(reinterpret_cast<win::DWORD_PTR>(text.c_str()));

  win::LPWSTR formatted = nullptr;
  const win::DWORD length = win::FormatMessageW(
      win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_ARGUMENT_ARRAY,
      pattern.c_str(), 0, 0, reinterpret_cast<win::LPWSTR>(&formatted), 0,
      reinterpret_cast<va_list*>(arguments.data()));
  return TakeFormatterText(formatted, length);
}

std::u16string GetSystemErrorText(win::HRESULT hr) {
  // Inserts are left as they stand: a text with a marker in it still tells
  // the user more than no box at all.
  win::LPWSTR text = nullptr;
  const win::DWORD length = win::FormatMessageW(
      win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER | win::FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, common::HRESULT_CODE(hr), 0, reinterpret_cast<win::LPWSTR>(&text), 0, nullptr);
  return TakeFormatterText(text, length);
}

std::u16string JoinLines(const std::vector<std::u16string>& lines) {
  std::u16string joined;
  for (const std::u16string& line : lines) {
    if (line.empty()) continue;
    if (!joined.empty()) joined += u"\n  ";
    joined += line;
  }
  return joined;
}

win::HRESULT CSetupRun::ReportError(win::HRESULT hr, bool quiet) {
  const Report report = Classify(hr);
  if (report == Report::Silent) return 0;
  if (!quiet) {
    const std::u16string text = GetSystemErrorText(hr);
    const win::UINT icon = report == Report::Information ? win::MB_ICONINFORMATION : win::MB_ICONERROR;
    if (!text.empty()) win::MessageBoxW(nullptr, text.c_str(), Title.c_str(), win::MB_OK | icon);
  }
  return report == Report::Information ? 0 : hr;
}

}  // namespace setup
