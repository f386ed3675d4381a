// The custom-action type switch.  Base types (type & 0x3F):
//   1  library from the Binary table    17 library from the File table
//   2  program from the Binary table    18 program from the File table
//   34 program with a working folder    50 program named by a property
//   19 error message, ends the install  51 sets a property
//   35 sets a folder
// Deferred (0x400) actions are written into the script with the value of the
// property named after them as CustomActionData.
#include "engine/custom_action.h"

#include <array>

#include "common/text.h"
#include "drives/windows_paths.h"
#include "engine/messages.h"

namespace winhost::engine {
namespace {

win::UINT SetPropertyAction(Session& session, const CustomActionRow& row) {
  session.SetProperty(session.Format(row.source), session.Format(row.target));
  return win::ERROR_SUCCESS;
}

// A folder the platform's way (C:\Custom) is set as the host folder it
// stands for on a drive of this machine.
win::UINT SetFolderAction(Session& session, const CustomActionRow& row) {
  std::u16string folder = session.Format(row.target);
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  const drives::MappedFolder mapped = drives::MapFolderPath(folder);
  if (!mapped.error.empty()) {
    session.Log().Line(u"The folder " + row.source + u" (" + folder + u") " + mapped.error);
    return win::ERROR_INSTALL_FAILURE;
  }
  session.SetProperty(row.source, mapped.host_form ? folder : common::FromUtf8(mapped.host_path));
  return win::ERROR_SUCCESS;
}

// Type 19: the formatted target (or the Error row it numbers) is shown as an
// error and the installation ends.
win::UINT ErrorAction(Session& session, const CustomActionRow& row) {
  const std::u16string text = session.Format(row.target);
  msi::Record record(1);
  bool numeric = !text.empty() && text.size() < 10 && text.find_first_not_of(u"0123456789") == std::u16string::npos;
  if (numeric && session.Pkg().ErrorTemplate(std::stoi(common::ToUtf8(text))))
    record.SetInteger(1, std::stoi(common::ToUtf8(text)));
  else
    record.SetText(0, text);
  ProcessMessage(session, static_cast<win::INSTALLMESSAGE>(win::INSTALLMESSAGE_ERROR | 0x10), record);
  return win::ERROR_INSTALL_FAILURE;
}

win::UINT ProgramFromProperty(Session& session, const CustomActionRow& row) {
  return RunProgramAction(session, row, session.Property(row.source), {}, session.Format(row.target));
}

win::UINT ProgramInFolder(Session& session, const CustomActionRow& row) {
  return RunProgramAction(session, row, {}, session.Property(row.source), session.Format(row.target));
}

win::UINT Unsupported(Session& session, const CustomActionRow& row) {
  session.Log().Line(u"Custom action " + row.action + u" of type " + common::ToDecimal(row.type) +
                     u" cannot run: this installer does not support that type.");
  return win::ERROR_INSTALL_FAILURE;
}

win::UINT Library(Session& session, const CustomActionRow& row) { return RunLibraryAction(session, row, CallMode{}); }

struct TypeHandler {
  int base_type;
  win::UINT (*run)(Session&, const CustomActionRow&);
};
constexpr std::array<TypeHandler, 6> kHandlers{{
    {1, &Library},
    {19, &ErrorAction},
    {34, &ProgramInFolder},
    {35, &SetFolderAction},
    {50, &ProgramFromProperty},
    {51, &SetPropertyAction},
}};

const TypeHandler* HandlerFor(int type) {
  for (const TypeHandler& handler : kHandlers)
    if (handler.base_type == (type & kTypeBaseMask)) return &handler;
  return nullptr;
}

win::UINT Schedule(Session& session, const CustomActionRow& row) {
  if (!session.scripting) {
    ReportInstallerError(session, 2762, {row.action}, win::INSTALLMESSAGE_ERROR);
    return win::ERROR_INSTALL_FAILURE;
  }
  ScriptEntry entry;
  entry.kind = (row.type & kTypeRollback) ? ScriptKind::Rollback
               : (row.type & kTypeCommit) ? ScriptKind::Commit
                                          : ScriptKind::Deferred;
  entry.action = row.action;
  entry.type = row.type;
  entry.source = row.source;
  entry.custom_action_data = session.Property(row.action);
  // Programs and texts are resolved now, as the script is written.
  const int base = row.type & kTypeBaseMask;
  entry.target = base == 1 ? row.target : session.Format(row.target);
  if (base == 50 || base == 34) entry.program = session.Property(row.source);
  session.script.Add(std::move(entry));
  session.Log().EngineLine(session.Side(), u"Doing action: " + row.action + u" (written into the script)");
  return win::ERROR_SUCCESS;
}

}  // namespace

win::UINT ActionResultFromReturnCode(unsigned code) {
  switch (code) {
    case win::ERROR_SUCCESS: return win::ERROR_SUCCESS;
    case win::ERROR_INSTALL_USEREXIT: return win::ERROR_INSTALL_USEREXIT;
    case win::ERROR_FUNCTION_NOT_CALLED: return win::ERROR_FUNCTION_NOT_CALLED;
    case win::ERROR_NO_MORE_ITEMS: return win::ERROR_NO_MORE_ITEMS;
    default: return win::ERROR_INSTALL_FAILURE;
  }
}

win::UINT RunCustomAction(Session& session, const CustomActionRow& row) {
  const TypeHandler* handler = HandlerFor(row.type);
  if (!handler || row.type < 0) return Unsupported(session, row);
  if (row.type & kTypeInScript) return Schedule(session, row);
  return handler->run(session, row);
}

win::UINT RunScriptEntry(Session& session, const ScriptEntry& entry) {
  const CustomActionRow row{entry.action, entry.type, entry.source, entry.target};
  AnnounceAction(session, entry.action, {}, {});
  session.Log().ActionStart(entry.action);
  win::UINT result = win::ERROR_SUCCESS;
  switch (entry.type & kTypeBaseMask) {
    case 1: {
      CallMode mode;
      mode.scheduled = entry.kind == ScriptKind::Deferred;
      mode.rollback = entry.kind == ScriptKind::Rollback;
      mode.commit = entry.kind == ScriptKind::Commit;
      // A deferred action sees only its data and the product's identity.
      Properties visible;
      visible.Set(u"CustomActionData", entry.custom_action_data);
      visible.Set(u"ProductCode", session.Property(u"ProductCode"));
      visible.Set(u"UserSID", session.Property(u"UserSID"));
      mode.deferred_properties = std::move(visible);
      result = RunLibraryAction(session, row, mode);
      break;
    }
    case 50: result = RunProgramAction(session, row, entry.program, {}, entry.target); break;
    case 34: result = RunProgramAction(session, row, {}, entry.program, entry.target); break;
    case 19: result = ErrorAction(session, row); break;
    default: result = Unsupported(session, row); break;
  }
  if (entry.type & kTypeContinue && result != win::ERROR_INSTALL_USEREXIT) result = win::ERROR_SUCCESS;
  session.Log().ActionEnded(entry.action, result == win::ERROR_SUCCESS ? 1 : result == win::ERROR_INSTALL_USEREXIT ? 2 : 3);
  return result;
}

}  // namespace winhost::engine
