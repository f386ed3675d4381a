// Shortcuts of the components an installation installs or removes, from the
// Shortcut table.
#include "engine/action_shortcuts.h"

#include <fstream>
#include <optional>
#include <vector>

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/component_key_path.h"
#include "engine/feature_states.h"
#include "engine/reinstall_mode.h"
#include "engine/session.h"
#include "files/safe_path.h"
#include "files/transaction.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

// One Shortcut table row, each column kept as unformatted text; `target` is either a Feature key
// or text to format, and `working_directory` names a property whose value becomes the working
// folder.
struct ShortcutRow {
  std::u16string key;
  std::u16string directory;
  std::u16string name;
  std::u16string component;
  std::u16string target;
  std::u16string arguments;
  std::u16string description;
  std::u16string working_directory;
};

// All rows are read up front; a package without a Shortcut table gives an empty vector, so both
// actions then succeed without touching anything.
std::vector<ShortcutRow> ShortcutRows(const Session& session) {
  std::vector<ShortcutRow> rows;
  if (!session.Pkg().HasTable("Shortcut")) return rows;
  for (const msi::Record& r : session.Pkg().Select(
           "SELECT `Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Arguments`, `Description`, `WkDir` "
           "FROM `Shortcut`"))
    rows.push_back({r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Text(5), r.Text(6), r.Text(7), r.Text(8)});
  return rows;
}

// A component missing from the session's states gives -1, so its shortcuts match neither the
// install nor the removal state; the lock is held because the states are shared through the
// session.
int ComponentAction(Session& session, const std::u16string& component) {
  std::lock_guard guard(session.states_lock);
  const auto it = session.components.find(component);
  return it == session.components.end() ? -1 : it->second.action;
}

// The shortcut's file: its long name with ".lnk" in its folder; nullopt
// when the name is not a single file name.
std::optional<std::string> ShortcutPath(const Session& session, const ShortcutRow& row) {
  // An unresolved folder or a name that fails IsSafeComponent gives nullopt, which ForEachShortcut
  // turns into a failure of the whole action.
  const std::string folder = FolderPath(session, row.directory);
  const std::u16string name = std::u16string(files::PickName(row.name, true)) + u".lnk";
  if (folder.empty() || !files::IsSafeComponent(name)) return std::nullopt;
  return files::JoinUnder(folder, name);
}

// An advertised shortcut names a feature: it starts the key path of its
// component.  Any other target is formatted text.
std::u16string TargetOf(const Session& session, const ShortcutRow& row) {
  // The target is looked up as a Feature key: for a target "Main" that is a Feature row, the
  // shortcut points at the key path of its own component, not at anything the feature names.
  const bool names_feature =
      session.Pkg().SelectOne("SELECT `Feature` FROM `Feature` WHERE `Feature` = ?", row.target).has_value();
  return names_feature ? ComponentKeyPath(session, row.component) : session.Format(row.target);
}

std::string Contents(const Session& session, const ShortcutRow& row) {
  // WkDir is read as a property name, not formatted; an empty column gives an empty
  // WorkingDirectory line.
  const std::u16string working = row.working_directory.empty() ? u"" : session.Property(row.working_directory);
  return "[Shortcut]\nTarget=" + common::ToUtf8(TargetOf(session, row)) +
         "\nArguments=" + common::ToUtf8(session.Format(row.arguments)) +
         "\nWorkingDirectory=" + common::ToUtf8(working) +
         "\nDescription=" + common::ToUtf8(session.Format(row.description)) + "\n";
}

// A reinstall rewrites shortcuts only when its mode has 's'; a missing one
// comes back whatever the mode.
bool Rewrites(const Session& session, const std::string& path) {
  // A request that cannot be read counts as no reinstall, so the shortcut is written. For a
  // reinstall whose mode lacks 's', an existing file is kept and a missing one is written again.
  std::string error;
  const auto request = ReinstallRequestOf(session, &error);
  if (!request || !request->reinstalling) return true;
  return request->mode.shortcuts || !std::ifstream(path).good();
}

win::UINT Fail(Session& session, const std::string& message) {
  session.Log().Line(common::FromUtf8(message));
  return win::ERROR_INSTALL_FAILURE;
}

win::UINT WriteShortcut(Session& session, files::InstallTransaction& transaction, const ShortcutRow& row,
                        const std::string& path) {
  // The contents go to a staging file first and PlaceFile moves them into place under the
  // transaction, so a failed write leaves the shortcut's path as it was.
  const std::string staged = transaction.NewStagingPath();
  {
    // The inner scope closes the stream before PlaceFile moves the staged file.
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << Contents(session, row);
    if (!out.flush()) return Fail(session, "The shortcut " + common::ToUtf8(row.key) + " could not be written.");
  }
  if (const files::FileResult placed = transaction.PlaceFile(staged, path); !placed)
    return Fail(session, placed.message);
  return win::ERROR_SUCCESS;
}

using ShortcutStep = win::UINT (*)(Session&, files::InstallTransaction&, const ShortcutRow&, const std::string&);

// Runs `step` on the shortcuts of the components whose action is `action`.
win::UINT ForEachShortcut(Session& session, int action, ShortcutStep step) {
  // The transaction is opened only at the first shortcut that matches, so a package with no
  // affected shortcuts never calls ChangesOf.
  const std::vector<ShortcutRow> rows = ShortcutRows(session);
  files::InstallTransaction* transaction = nullptr;
  for (const ShortcutRow& row : rows) {
    if (ComponentAction(session, row.component) != action) continue;
    const auto path = ShortcutPath(session, row);
    // The first failing shortcut ends the loop; shortcuts handled before it stay in the
    // transaction.
    if (!path) return Fail(session, "The shortcut " + common::ToUtf8(row.key) + " has no place of its own.");
    if (!transaction) {
      std::string error;
      transaction = ChangesOf(session, &error);
      if (!transaction) return Fail(session, error);
    }
    if (const win::UINT result = step(session, *transaction, row, *path); result != win::ERROR_SUCCESS) return result;
  }
  return win::ERROR_SUCCESS;
}

}  // namespace

win::UINT CreateShortcutsAction(Session& session) {
  // The lambdas capture nothing, so they convert to the ShortcutStep function pointer.
  return ForEachShortcut(session, kStateLocal, [](Session& s, files::InstallTransaction& t, const ShortcutRow& row,
                                                  const std::string& path) {
    return Rewrites(s, path) ? WriteShortcut(s, t, row, path) : win::UINT{win::ERROR_SUCCESS};
  });
}

win::UINT RemoveShortcutsAction(Session& session) {
  return ForEachShortcut(session, kStateAbsent, [](Session& s, files::InstallTransaction& t, const ShortcutRow&,
                                                   const std::string& path) {
    // Removal needs no reinstall check: it runs for every shortcut of a component being removed.
    const files::FileResult removed = t.RemoveFile(path);
    return removed ? win::UINT{win::ERROR_SUCCESS} : Fail(s, removed.message);
  });
}

}  // namespace winhost::engine
