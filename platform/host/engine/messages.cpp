// Message routing: log lines, the progress bar, and the user interface.
#include "engine/messages.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "engine/session.h"
#include "win/user.h"

namespace winhost::engine {
namespace {

// The top byte of a message number is its kind; the remaining bits are the style (buttons, icon)
// that is passed on to the user interface.
constexpr unsigned kKindMask = 0xFF000000u;

// The installer's own texts for the message numbers the engine raises, used
// when the package's Error table has no row for them.
struct BuiltInText {
  int number;
  std::u16string_view text;
};
// These are consulted only after the package's own Error table, so a package row with the same
// number overrides them.
constexpr std::array<BuiltInText, 9> kBuiltInTexts{{
    {0, u"{{Fatal error: }}"},
    {1, u"{{Error [1]. }}"},
    {2, u"Warning [1]. "},
    {4, u"Info [1]. "},
    {1500, u"Another installation is in progress. You must complete that installation before continuing this one."},
    {1708, u"Installation failed."},
    {1721, u"There is a problem with this Windows Installer package. A program required for this install to complete "
           u"could not be run. Contact your support personnel or package vendor.  {{Action: [2], location: [3], "
           u"command: [4] }}"},
    {1723, u"There is a problem with this Windows Installer package. A DLL required for this install to complete "
           u"could not be run. Contact your support personnel or package vendor.  {{Action [2], entry: [3], "
           u"library: [4] }}"},
    {2762, u"Cannot write script record. Transaction not started.  {{Action [2]}}"},
}};

std::optional<std::u16string> ErrorTemplate(const Session& session, int number) {
  if (auto text = session.Pkg().ErrorTemplate(number)) return text;
  for (const BuiltInText& entry : kBuiltInTexts)
    if (entry.number == number) return std::u16string(entry.text);
  return std::nullopt;
}

// The Error row whose text starts a message of a kind ("Error [1]. " ...).
int PrefixRow(win::INSTALLMESSAGE kind) {
  // Rows 0, 1, 2 and 4 hold the texts that start fatal, error, warning and info messages. The
  // other kinds get -1, and MessageText adds no prefix for them.
  switch (kind) {
    case win::INSTALLMESSAGE_FATALEXIT: return 0;
    case win::INSTALLMESSAGE_ERROR: return 1;
    case win::INSTALLMESSAGE_WARNING: return 2;
    case win::INSTALLMESSAGE_INFO: return 4;
    default: return -1;
  }
}

// Field 0 is cleared on a local record, so the text is built from the numbered fields alone and
// the caller's record is left unchanged.
std::u16string FieldsOnly(const msi::Record& record) {
  msi::Record copy = record;
  copy.SetText(0, u"");
  return FormatRecord(copy, nullptr);
}

// Once a cancel has been requested, every handler answers IDCANCEL. The sequence therefore sees
// the cancel at its next message, whichever message the press came on.
int AnswerFor(const Session& session) {
  return session.Run().cancel_requested ? win::IDCANCEL : win::IDOK;
}

void UpdateProgress(Session& session, const msi::Record& record) {
  InstallRun& run = session.Run();
  // A null integer field counts as zero, so missing fields act as zeros.
  const auto field = [&](unsigned i) {
    const std::int32_t v = record.Integer(i);
    return v == win::MSI_NULL_INTEGER ? 0 : v;
  };
  std::lock_guard guard(run.progress_lock);
  ProgressBar& bar = run.progress;
  switch (field(1)) {
    case 0:  // reset: total, direction
      // The record {0, 500, 1, 0} resets the bar to a total of 500 with done 0, backward, and not
      // script. A null or negative total becomes 0.
      bar.total = field(2) > 0 ? field(2) : 0;
      bar.done = 0;
      bar.backward = field(3) == 1;
      bar.script = field(4) == 1;
      bar.per_action_data = 0;
      break;
    case 1:  // ticks that each later action-data message adds (field 3 = 1), or none
      // The record {1, 25, 1} makes each later ActionData add 25 ticks; {1, 25, 0} turns that off.
      bar.per_action_data = field(3) == 1 ? field(2) : 0;
      break;
    case 2:  // increment
      bar.done += field(2);
      break;
    case 3:  // add to the total
      bar.total += field(2);
      break;
    default:
      break;
  }
  // Capping done at total keeps the bar from passing full; an increment of 700 on a total of 500
  // leaves done at 500.
  if (bar.done > bar.total) bar.done = bar.total;
}

int ShowProgress(Session& session) {
  InstallRun& run = session.Run();
  // Without a user interface, only the current cancel state is reported.
  if (!run.ui) return AnswerFor(session);
  ProgressInfo info;
  {
    std::lock_guard guard(run.progress_lock);
    // The snapshot is taken under progress_lock, and the lock is released before the user
    // interface is called.
    info = {run.progress.action, run.progress.text, run.progress.Percent(), run.progress.script};
  }
  if (run.ui->Progress(info) == win::IDCANCEL) PressCancelButton(session.Run());
  return AnswerFor(session);
}

int ActionStartMessage(Session& session, const msi::Record& record) {
  const std::u16string action = record.Text(1);
  const std::u16string description = record.Text(2);
  {
    std::lock_guard guard(session.action_lock);
    // action_lock guards the current action and its template (field 3). ActionDataMessage reads
    // both to label and format the action's later data records.
    session.current_action = action;
    session.current_template = record.Text(3);
  }
  {
    std::lock_guard guard(session.Run().progress_lock);
    session.Run().progress.action = action;
    session.Run().progress.text = description;
  }
  if (session.Log().Wants(win::INSTALLMESSAGE_ACTIONSTART))
    session.Log().Line(u"Action " + ClockTime() + u": " + action + u". " + description);
  if (session.Run().ui && session.Run().ui->ActionStarted(action, description) == win::IDCANCEL)
    PressCancelButton(session.Run());
  return AnswerFor(session);
}

int ActionDataMessage(Session& session, const msi::Record& record) {
  std::u16string action, message_template;
  {
    std::lock_guard guard(session.action_lock);
    action = session.current_action;
    message_template = session.current_template;
  }
  // With the template "File: [1]" and "a.txt" in field 1, the text is "File: a.txt". Without a
  // template, the fields are listed on their own.
  const std::u16string text = message_template.empty() ? FieldsOnly(record)
                                                       : FormatText(message_template, &session, &record);
  bool moved = false;
  {
    std::lock_guard guard(session.Run().progress_lock);
    ProgressBar& bar = session.Run().progress;
    bar.text = text;
    if (bar.per_action_data > 0) {
      // Each data record advances the bar by per_action_data, capped at the total, and only then
      // is the progress shown.
      bar.done = std::min(bar.total, bar.done + bar.per_action_data);
      moved = true;
    }
  }
  if (session.Log().Wants(win::INSTALLMESSAGE_ACTIONDATA)) session.Log().Line(action + u": " + text);
  if (session.Run().ui && session.Run().ui->ActionData(text) == win::IDCANCEL) PressCancelButton(session.Run());
  if (moved) return ShowProgress(session);
  return AnswerFor(session);
}

// The caption of message boxes: the Error table's row 9 ("[ProductName]"),
// formatted when the message is shown.
std::u16string Caption(const Session& session) {
  // A caption that is empty or only blanks after formatting falls back to "Installer Information".
  std::u16string caption = session.Format(ErrorTemplate(session, 9).value_or(u"[ProductName]"));
  if (caption.find_first_not_of(u' ') == std::u16string::npos) caption = u"Installer Information";
  return caption;
}

int UserMessage(Session& session, win::INSTALLMESSAGE kind, unsigned style, const msi::Record& record) {
  if (session.Log().Wants(kind)) session.Log().Line(MessageText(session, kind, record, true));
  // Info and resolve-source messages are only logged and answer 0; so does every kind when there
  // is no user interface.
  if (kind == win::INSTALLMESSAGE_INFO || kind == win::INSTALLMESSAGE_RESOLVESOURCE || !session.Run().ui) return 0;
  return session.Run().ui->ShowMessage(session, kind, style, MessageText(session, kind, record, false), Caption(session));
}

int CommonDataMessage(Session& session, const msi::Record& record) {
  if (session.Log().Wants(win::INSTALLMESSAGE_COMMONDATA)) session.Log().Line(FieldsOnly(record));
  // A record whose field 1 is 2 asks for the cancel button: a nonzero field 2 shows it and 0 hides
  // it.
  if (record.Integer(1) == 2 && session.Run().ui) session.Run().ui->ShowCancelButton(record.Integer(2) != 0);
  return win::IDOK;
}

}  // namespace

void PressCancelButton(InstallRun& run) {
  // While a cancel goes through a dialog, a press is only recorded in cancel_pressed. Otherwise
  // exchange sets the request once, so repeated presses write the log line only the first time.
  if (run.cancel_through_dialog) {
    run.cancel_pressed = true;
    return;
  }
  if (!run.cancel_requested.exchange(true)) run.log.EngineLine(LogSide::Client, u"The user pressed Cancel.");
}

std::u16string MessageText(const Session& session, win::INSTALLMESSAGE kind, const msi::Record& record,
                           bool for_log) {
  const FormatTarget target = for_log ? FormatTarget::Log : FormatTarget::Display;
  // A template in field 0 takes precedence; for_log picks the log form or the display form of the
  // formatted text.
  if (!record.IsNull(0)) return FormatText(record.Text(0), &session, &record, target);
  const std::int32_t number = record.Integer(1);
  // For an error-kind message with 1500 in field 1, the text is row 1's "{{Error [1]. }}" followed
  // by row 1500's text, formatted together against the record.
  if (number != win::MSI_NULL_INTEGER) {
    if (auto body = ErrorTemplate(session, number)) {
      std::u16string text;
      if (const int prefix_row = PrefixRow(kind); prefix_row >= 0)
        if (auto prefix = ErrorTemplate(session, prefix_row)) text = *prefix;
      return FormatText(text + *body, &session, &record, target);
    }
  }
  // A lone text (a custom action's log line) stands as it is.
  bool lone_text = !record.IsNull(1);
  // A lone text has field 1 set and every later field null.
  for (unsigned i = 2; i <= record.FieldCount(); ++i) lone_text = lone_text && record.IsNull(i);
  if (lone_text) return record.Text(1);
  return FieldsOnly(record);
}

int ProcessMessage(Session& session, win::INSTALLMESSAGE message, const msi::Record& record) {
  // INSTALLMESSAGE_ERROR combined with MB_YESNO splits into kind INSTALLMESSAGE_ERROR and style
  // MB_YESNO (4).
  const auto kind = static_cast<win::INSTALLMESSAGE>(static_cast<unsigned>(message) & kKindMask);
  const unsigned style = static_cast<unsigned>(message) & ~kKindMask;
  switch (kind) {
    case win::INSTALLMESSAGE_FATALEXIT:
    case win::INSTALLMESSAGE_ERROR:
    case win::INSTALLMESSAGE_WARNING:
    case win::INSTALLMESSAGE_USER:
    case win::INSTALLMESSAGE_INFO:
    case win::INSTALLMESSAGE_FILESINUSE:
    case win::INSTALLMESSAGE_RESOLVESOURCE:
    case win::INSTALLMESSAGE_OUTOFDISKSPACE:
      return UserMessage(session, kind, style, record);
    case win::INSTALLMESSAGE_ACTIONSTART:
      return ActionStartMessage(session, record);
    case win::INSTALLMESSAGE_ACTIONDATA:
      return ActionDataMessage(session, record);
    case win::INSTALLMESSAGE_PROGRESS:
      UpdateProgress(session, record);
      return ShowProgress(session);
    case win::INSTALLMESSAGE_COMMONDATA:
      return CommonDataMessage(session, record);
    case win::INSTALLMESSAGE_INITIALIZE:
    case win::INSTALLMESSAGE_TERMINATE:
    case win::INSTALLMESSAGE_SHOWDIALOG:
      // These three kinds are answered 0, and nothing is logged or shown.
      return 0;
  }
  // A kind not listed above answers -1.
  return -1;
}

int ReportInstallerError(Session& session, int number, std::initializer_list<std::u16string_view> arguments,
                         win::INSTALLMESSAGE kind, unsigned style) {
  // The number goes in field 1 and the arguments in fields 2 onward, so 1721 with three arguments
  // fills [2], [3] and [4] of its text.
  msi::Record record(static_cast<unsigned>(arguments.size() + 1));
  record.SetInteger(1, number);
  unsigned field = 2;
  for (std::u16string_view argument : arguments) record.SetText(field++, std::u16string(argument));
  return ProcessMessage(session, static_cast<win::INSTALLMESSAGE>(kind | style), record);
}

void AnnounceAction(Session& session, std::u16string_view action, std::u16string_view description,
                    std::u16string_view message_template) {
  // Field 3 becomes the template that ActionDataMessage applies to this action's later data
  // records.
  msi::Record record(3);
  record.SetText(1, std::u16string(action));
  record.SetText(2, std::u16string(description));
  record.SetText(3, std::u16string(message_template));
  ProcessMessage(session, win::INSTALLMESSAGE_ACTIONSTART, record);
}

}  // namespace winhost::engine
