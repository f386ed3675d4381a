// WriteRegistryValues and RemoveRegistryValues: the Registry table's rows of
// installed and removed components, formatted by the session, written to
// the machine's registry under the installation's transaction.  A reinstall
// writes only the hives that REINSTALLMODE names (m, u).  On a 64-bit
// machine the values of a 64-bit package's 64-bit components go to the
// 64-bit view, all others to the 32-bit view (WOW6432Node).
#include <map>

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/reinstall_mode.h"
#include "engine/session.h"
#include "files/registry_rows.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

constexpr int kComponentAbsent = 2;
constexpr int kComponentLocal = 3;
constexpr int kComponent64Bit = 0x100;

int ComponentAction(Session& session, std::u16string_view component) {
  std::lock_guard guard(session.states_lock);
  const auto it = session.components.find(component);
  return it == session.components.end() ? -1 : it->second.action;
}

using Apply = files::FileResult (*)(files::InstallTransaction&, const files::RegistryOperation&);

files::FileResult Write(files::InstallTransaction& transaction, const files::RegistryOperation& operation) {
  switch (operation.kind) {
    case files::RegistryOperation::SetValue: return SetRegistryValue(transaction, operation.location, operation.value);
    case files::RegistryOperation::CreateKey: return CreateRegistryKey(transaction, operation.location);
    case files::RegistryOperation::DeleteKeyOnRemoval: break;
  }
  return files::FileResult::Ok();
}

files::FileResult Remove(files::InstallTransaction& transaction, const files::RegistryOperation& operation) {
  if (operation.kind == files::RegistryOperation::SetValue) return RemoveRegistryValue(transaction, operation.location);
  if (operation.delete_key_on_removal) return RemoveEmptyRegistryKey(transaction, operation.location);
  return files::FileResult::Ok();
}

win::UINT Fail(Session& session, const std::string& message) {
  session.Log().Line(common::FromUtf8(message));
  return win::ERROR_INSTALL_FAILURE;
}

// The registry view of each component's values.  The 64-bit attribute means
// nothing in a 32-bit package, whose every value the platform keeps in the
// 32-bit view.
std::map<std::u16string, registry::View, std::less<>> ComponentViews(Session& session) {
  std::map<std::u16string, registry::View, std::less<>> views;
  if (!session.Pkg().HasTable("Component")) return views;
  const bool package_64 = session.Pkg().Is64Bit();
  for (const msi::Record& r : session.Pkg().Select("SELECT `Component`, `Attributes` FROM `Component`")) {
    const bool marked_64 = (r.Integer(2) & kComponent64Bit) != 0;
    if (marked_64 && !package_64)
      session.Log().EngineLine(session.Side(), u"Component " + r.Text(1) +
                                                   u" is marked 64-bit in a 32-bit package: its registry values go "
                                                   u"to the 32-bit view.");
    views[r.Text(1)] = marked_64 && package_64 ? registry::View::Bits64 : registry::View::Bits32;
  }
  return views;
}

// Every Registry row of a component in `state`, formatted, through `apply`;
// with `reinstall`, only the rows of the hives its mode rewrites.
win::UINT ForRows(Session& session, int state, Apply apply, const files::ReinstallMode* reinstall = nullptr) {
  if (!session.Pkg().HasTable("Registry")) return win::ERROR_SUCCESS;
  std::string error;
  files::InstallTransaction* transaction = ChangesOf(session, &error);
  if (!transaction) return Fail(session, error);
  // ALLUSERS is "1" or empty by now: costing decided the scope.
  const bool per_machine = session.Property(u"ALLUSERS") == u"1";
  const auto views = ComponentViews(session);
  for (const msi::Record& r : session.Pkg().Select(
           "SELECT `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`")) {
    if (ComponentAction(session, r.Text(5)) != state) continue;
    files::RegistryRow row{r.Integer(1), session.Format(r.Text(2)), session.Format(r.Text(3)),
                           session.Format(r.Text(4)), r.IsNull(4)};
    auto operation = files::OperationOf(row, per_machine, &error);
    if (!operation) return Fail(session, error);
    if (const auto view = views.find(r.Text(5)); view != views.end()) operation->location.view = view->second;
    if (reinstall && !files::ReinstallWritesValue(*operation, *reinstall)) continue;
    if (const files::FileResult result = apply(*transaction, *operation); !result) return Fail(session, result.message);
  }
  return win::ERROR_SUCCESS;
}

}  // namespace

win::UINT WriteRegistryValuesAction(Session& session) {
  std::string error;
  const auto request = ReinstallRequestOf(session, &error);
  if (!request) return Fail(session, error);
  return ForRows(session, kComponentLocal, &Write, request->reinstalling ? &request->mode : nullptr);
}
win::UINT RemoveRegistryValuesAction(Session& session) { return ForRows(session, kComponentAbsent, &Remove); }

}  // namespace winhost::engine
