// The session operations every action shares: properties, run modes and the
// messages sent to the installer.
#include "custom_actions/msi_custom_action.h"

#include <initializer_list>
#include <string>
#include <variant>

namespace custom_actions {
namespace {

// Properties are first read into a buffer of this many characters.
constexpr win::DWORD kFirstPropertyBuffer = 1000;
// A description holds at most this many characters.
constexpr std::size_t kMaxDescription = 2047;

constexpr win::INT kProgressReset = 0;
constexpr win::INT kProgressIncrement = 2;
constexpr win::INT kCommonDataCancelButton = 2;
constexpr win::INT kErrorWithIconAndOk = win::INSTALLMESSAGE_ERROR | 0x10;

using Field = std::variant<std::u16string_view, win::INT>;

// Makes a record from `fields` (field 1 on; a first field given as `field0`
// fills field 0), sends it and closes it.  -1 when no record could be made.
int Send(win::MSIHANDLE session, win::INT kind, std::initializer_list<Field> fields,
         const std::u16string_view* field0 = nullptr) {
  // The record has one field per entry of fields. Field 0 is extra and does not count toward that
  // number.
  const win::MSIHANDLE record = win::MsiCreateRecord(static_cast<win::UINT>(fields.size()));
  if (record == 0) return -1;
  // Field 0 is the record's format field, and the installer builds the message text from it.
  if (field0) win::MsiRecordSetStringW(record, 0, std::u16string(*field0).c_str());
  win::UINT index = 1;
  for (const Field& field : fields) {
    if (const auto* text = std::get_if<std::u16string_view>(&field))
      win::MsiRecordSetStringW(record, index, std::u16string(*text).c_str());
    else
      win::MsiRecordSetInteger(record, index, std::get<win::INT>(field));
    ++index;
  }
  // The record is closed on every path after sending, and the installer's answer is passed through
  // unchanged.
  const int answer = win::MsiProcessMessage(session, static_cast<win::INSTALLMESSAGE>(kind), record);
  win::MsiCloseHandle(record);
  return answer;
}

}  // namespace

bool CMsiCustomAction::IsNormalRun() const {
  // Rollback is checked first, and either mode makes the run not normal.
  if (win::MsiGetMode(session_, win::MSIRUNMODE_ROLLBACK)) return false;
  return !win::MsiGetMode(session_, win::MSIRUNMODE_COMMIT);
}

bool CMsiCustomAction::IsScheduled() const { return win::MsiGetMode(session_, win::MSIRUNMODE_SCHEDULED) != 0; }

OwnedText CMsiCustomAction::GetProperty(std::u16string_view name) const {
  const std::u16string key(name);
  std::u16string buffer(kFirstPropertyBuffer, u'\0');
  win::DWORD size = kFirstPropertyBuffer;
  win::UINT status = win::MsiGetPropertyW(session_, key.c_str(), buffer.data(), &size);
  // A value of 1,000 characters or more returns ERROR_MORE_DATA, with size set to its length
  // without the terminator. For example, 1,500 gives a buffer of 1,501 and a second read.
  if (status == win::ERROR_MORE_DATA && size != 0) {
    buffer.assign(static_cast<std::size_t>(size) + 1, u'\0');
    size += 1;
    status = win::MsiGetPropertyW(session_, key.c_str(), buffer.data(), &size);
  }
  // Any failure other than a too-small buffer makes the property absent rather than empty.
  if (status != win::ERROR_SUCCESS) return std::nullopt;
  // Cuts the fixed-size buffer back to the text the installer wrote.
  buffer.resize(std::u16string_view(buffer.c_str()).size());
  return buffer;
}

OwnedText CMsiCustomAction::GetCustomActionData() const { return GetProperty(u"CustomActionData"); }

bool CMsiCustomAction::SetProperty(std::u16string_view name, const char16_t* value) const {
  // A null value is sent as an empty string, which the installer treats as removing the property.
  return win::MsiSetPropertyW(session_, std::u16string(name).c_str(), value ? value : u"") == win::ERROR_SUCCESS;
}

bool CMsiCustomAction::IsLogging() const {
  // A scheduled action is always treated as logging, without reading the log-location property.
  if (IsScheduled()) return true;
  return HasText(GetProperty(u"MsiLogFileLocation"));
}

void CMsiCustomAction::LogInfo(std::u16string_view text) const { Send(session_, win::INSTALLMESSAGE_INFO, {text}); }

void CMsiCustomAction::ActionStart(std::u16string_view action, std::u16string_view description_template,
                                   std::u16string_view insert) const {
  std::u16string description(description_template);
  // Only the first "%s" is replaced; any later one stays as written.
  if (const std::size_t at = description.find(u"%s"); at != std::u16string::npos)
    description.replace(at, 2, insert);
  ActionStart(action, description);
}

void CMsiCustomAction::ActionStart(std::u16string_view action, std::u16string_view description) const {
  // Descriptions longer than 2,047 characters are cut. The third field, "[1]", is the template for
  // the action's later data lines.
  Send(session_, win::INSTALLMESSAGE_ACTIONSTART, {action, description.substr(0, kMaxDescription), u"[1]"});
}

void CMsiCustomAction::ActionData(const OwnedText& text, int ticks) const {
  if (text) Send(session_, win::INSTALLMESSAGE_ACTIONDATA, {std::u16string_view(*text)});
  // Ticks are sent only outside scheduled actions. A text alone is still sent in either case.
  if (ticks != 0 && !IsScheduled()) ProgressTick(ticks);
}

void CMsiCustomAction::ProgressReset(int total) const {
  // Field 1 chooses the kind of progress message: kProgressReset starts a new total, and
  // kProgressIncrement advances it.
  Send(session_, win::INSTALLMESSAGE_PROGRESS, {kProgressReset, total, 0, 0});
}

void CMsiCustomAction::ProgressTick(int ticks) const {
  Send(session_, win::INSTALLMESSAGE_PROGRESS, {kProgressIncrement, ticks, 0, 0});
}

void CMsiCustomAction::ShowCancelButton(bool show) const {
  // Sends 1 to show the cancel button and 0 to hide it.
  Send(session_, win::INSTALLMESSAGE_COMMONDATA, {kCommonDataCancelButton, show ? 1 : 0});
}

int CMsiCustomAction::ReportError(std::u16string_view text) const {
  // The error text goes into field 0 as the message format. Field 1 holds the integer 1.
  return Send(session_, kErrorWithIconAndOk, {win::INT{1}}, &text);
}

}  // namespace custom_actions
