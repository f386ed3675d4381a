// Folder resolution, and feature and component states from the package,
// the product's registration and the command line.
#include "engine/costing.h"

#include <map>
#include <set>

#include "common/text.h"
#include "drives/windows_paths.h"
#include "engine/action_publish.h"
#include "engine/feature_states.h"
#include "engine/installed_folders.h"
#include "engine/session.h"
#include "engine/shared_components.h"

namespace winhost::engine {
namespace {

struct DirectoryRow {
  std::u16string parent;
  std::u16string default_dir;
};

// The target name of a DefaultDir value "target[:source]", long form of
// "short|long"; "." means the parent folder itself.
std::u16string TargetName(std::u16string_view default_dir) {
  std::u16string target(default_dir.substr(0, default_dir.find(u':')));
  if (const auto bar = target.find(u'|'); bar != std::u16string::npos) target = target.substr(bar + 1);
  return target == u"." ? u"" : target;
}

std::u16string WithSeparator(std::u16string path) {
  if (path.empty() || path.back() == u'/' || path.back() == u'\\') return path;
  // The kind of separator the path already uses, else the host's.
  const bool backslashes = path.find(u'\\') != std::u16string::npos && path.find(u'/') == std::u16string::npos;
  path.push_back(backslashes ? u'\\' : u'/');
  return path;
}

class FolderResolver {
 public:
  FolderResolver(Session& session, std::map<std::u16string, DirectoryRow, std::less<>> rows,
                 std::map<std::u16string, std::u16string, std::less<>> installed)
      : session_(session), rows_(std::move(rows)), installed_(std::move(installed)) {}

  std::u16string Resolve(const std::u16string& name) {
    if (const auto done = resolved_.find(name); done != resolved_.end()) return done->second;
    // A folder whose property is already set (a standard folder, the command
    // line, a type-35 action) keeps that value; one that holds installed
    // components stays where they are.
    std::u16string path = session_.Property(name);
    if (const auto installed = installed_.find(name); installed != installed_.end()) {
      if (!path.empty() && WithSeparator(path) != installed->second)
        session_.Log().EngineLine(session_.Side(), u"Folder " + name + u" stays where the product installed it, " +
                                                       installed->second + u", not " + path + u".");
      path = installed->second;
    }
    const auto row = rows_.find(name);
    if (path.empty() && row != rows_.end() && !visiting_.count(name)) {
      visiting_.insert(name);
      const bool root = row->second.parent.empty() || row->second.parent == name;
      // A root folder without a property (TARGETDIR) lies at ROOTDRIVE.
      path = root ? session_.Property(u"ROOTDRIVE")
                  : WithSeparator(Resolve(row->second.parent)) + TargetName(row->second.default_dir);
      visiting_.erase(name);
    }
    path = WithSeparator(path);
    // A folder the platform's way (C:\Custom\, \\?\D:\x, \x) lies on a drive
    // of this machine, like the standard folders.
    if (const drives::MappedFolder mapped = drives::MapFolderPath(path); !mapped.error.empty()) {
      if (error_.empty()) error_ = u"The folder " + name + u" (" + path + u") " + mapped.error;
    } else if (!mapped.host_form) {
      path = common::FromUtf8(mapped.host_path);
    }
    resolved_[name] = path;
    return path;
  }

  /// Why a folder names no folder of this machine; empty when all do.
  const std::u16string& error() const { return error_; }

 private:
  Session& session_;
  std::map<std::u16string, DirectoryRow, std::less<>> rows_;
  std::map<std::u16string, std::u16string, std::less<>> installed_;
  std::map<std::u16string, std::u16string> resolved_;
  std::set<std::u16string> visiting_;
  std::u16string error_;
};

// False (the reason logged) when a folder names no folder of this machine.
bool ResolveFolders(Session& session) {
  if (!session.Pkg().HasTable("Directory")) return true;
  std::map<std::u16string, DirectoryRow, std::less<>> rows;
  for (const msi::Record& r : session.Pkg().Select("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`"))
    rows[r.Text(1)] = {r.Text(2), r.Text(3)};
  FolderRows folder_rows;
  for (const auto& [name, row] : rows) folder_rows[name] = {row.parent, TargetName(row.default_dir)};
  FolderResolver resolver(session, rows, InstalledFolders(session, folder_rows));
  for (const auto& [name, row] : rows) session.SetProperty(name, resolver.Resolve(name));
  if (resolver.error().empty()) return true;
  session.Log().Line(resolver.error());
  return false;
}

int InstallLevel(const Session& session) {
  const std::u16string text = session.Property(u"INSTALLLEVEL");
  if (text.empty() || text.size() > 5 || text.find_first_not_of(u"0123456789") != std::u16string::npos) return 1;
  return std::stoi(common::ToUtf8(text));
}

// A condition that does not parse is logged and counts as false.
bool Holds(Session& session, const std::u16string& condition, std::u16string_view what) {
  const ConditionOutcome outcome = EvaluateCondition(condition, session);
  if (outcome.result == ConditionResult::Error)
    session.Log().EngineLine(session.Side(), u"The condition of " + std::u16string(what) + u" does not parse (" +
                                                 outcome.error + u"): " + condition);
  return outcome.result == ConditionResult::True;
}

// The Feature table, each level changed by the Condition rows that hold.
std::vector<FeatureRow> ReadFeatures(Session& session) {
  const Package& package = session.Pkg();
  std::vector<FeatureRow> features;
  if (!package.HasTable("Feature")) return features;
  // Attributes (favor local or source, advertising, absence allowed) do not
  // change anything here: every feature is installed locally.
  for (const msi::Record& r : package.Select("SELECT `Feature`, `Feature_Parent`, `Level` FROM `Feature`"))
    features.push_back({r.Text(1), r.Text(2), r.Integer(3)});
  if (!package.HasTable("Condition")) return features;
  std::map<std::u16string, FeatureRow*, std::less<>> by_name;
  for (FeatureRow& feature : features) by_name[feature.name] = &feature;
  for (const msi::Record& r : package.Select("SELECT `Feature_`, `Level`, `Condition` FROM `Condition`"))
    if (const auto feature = by_name.find(r.Text(1));
        feature != by_name.end() && Holds(session, r.Text(3), u"feature " + feature->first))
      feature->second->level = r.Integer(2);
  return features;
}

constexpr int kTransitive = 0x40;

std::vector<ComponentRow> ReadComponents(Session& session, std::map<std::u16string, std::u16string, std::less<>>& folders) {
  const Package& package = session.Pkg();
  std::vector<ComponentRow> components;
  if (!package.HasTable("Component")) return components;
  for (const msi::Record& r :
       package.Select("SELECT `Component`, `Directory_`, `Attributes`, `Condition`, `ComponentId` FROM `Component`")) {
    const std::u16string name = r.Text(1);
    folders[name] = session.Property(r.Text(2));
    const int attributes = r.Integer(3);
    components.push_back({name, Holds(session, r.Text(4), u"component " + name), (attributes & kTransitive) != 0, {},
                          (attributes & kComponentPermanent) != 0, !r.Text(5).empty()});
  }
  if (!package.HasTable("FeatureComponents")) return components;
  std::map<std::u16string, ComponentRow*, std::less<>> by_name;
  for (ComponentRow& component : components) by_name[component.name] = &component;
  for (const msi::Record& r : package.Select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`"))
    if (const auto component = by_name.find(r.Text(2)); component != by_name.end())
      component->second->features.push_back(r.Text(1));
  return components;
}

InstalledProduct InstalledState(const Session& session) {
  InstalledProduct installed;
  const auto product = InstalledRegistration(session);
  if (!product) return installed;
  installed.registered = true;
  installed.has_feature_records = !product->features.empty();
  installed.has_component_records = !product->components.empty();
  for (const registry::FeatureRecord& feature : product->features)
    if (feature.state == kStateLocal) installed.features.insert(feature.name);
  for (const registry::ComponentRecord& component : product->components) installed.components.insert(component.id);
  return installed;
}

std::u16string StateName(int state) {
  return state == kStateLocal ? u"Local" : state == kStateAbsent ? u"Absent" : u"Null";
}

void LogStates(Session& session, std::u16string_view kind, const ItemStates& states) {
  for (const auto& [name, state] : states)
    session.Log().EngineLine(session.Side(), std::u16string(kind) + u": " + name + u"; Installed: " +
                                                 StateName(state.installed) + u";   Action: " + StateName(state.action));
}

win::UINT DecideStates(Session& session) {
  const FeatureRequests requests{InstallLevel(session), session.Property(u"ADDLOCAL"), session.Property(u"REMOVE"),
                                 session.Property(u"REINSTALL")};
  const std::vector<FeatureRow> features = ReadFeatures(session);
  // Conditions may ask for states: the lock is taken only to store them.
  std::map<std::u16string, std::u16string, std::less<>> folders;
  const std::vector<ComponentRow> components = ReadComponents(session, folders);
  StateDecision decision = DecideFeatureStates(features, components, InstalledState(session), requests);
  for (const std::u16string& note : decision.notes) session.Log().EngineLine(session.Side(), note);
  if (!decision.error.empty()) {
    session.Log().Line(decision.error);
    return win::ERROR_INSTALL_FAILURE;
  }
  if (decision.preselected) session.SetProperty(u"Preselected", u"1");
  // Removing every feature of an installed product removes the product, so
  // that no registration is left behind with nothing installed.
  if (decision.removes_everything && !requests.remove.empty() && !common::EqualsNoCase(requests.remove, u"ALL")) {
    session.Log().EngineLine(session.Side(), u"Every feature of the product is removed: the product is removed.");
    session.SetProperty(u"REMOVE", u"ALL");
  }
  // Only an installed product has components to let go of.
  std::set<std::u16string> held_elsewhere;
  if (InstalledRegistration(session)) held_elsewhere = ComponentsHeldElsewhere(session);
  {
    std::lock_guard guard(session.states_lock);
    session.components_held_elsewhere = std::move(held_elsewhere);
    session.released_components.clear();
    KeepSharedComponents(session, decision.components);
  }
  LogStates(session, u"Feature", decision.features);
  LogStates(session, u"Component", decision.components);
  std::lock_guard guard(session.states_lock);
  session.features = std::move(decision.features);
  session.components = std::move(decision.components);
  session.component_directories = std::move(folders);
  return win::ERROR_SUCCESS;
}

}  // namespace

win::UINT CostInitialize(Session& session) {
  session.SetProperty(u"CostingComplete", u"0");
  return win::ERROR_SUCCESS;
}

win::UINT CostFinalize(Session& session) {
  if (!ResolveFolders(session)) return win::ERROR_INSTALL_FAILURE;
  if (const win::UINT decided = DecideStates(session); decided != win::ERROR_SUCCESS) return decided;
  session.costing_finalized = true;
  session.SetProperty(u"CostingComplete", u"1");
  session.SetProperty(u"OutOfDiskSpace", u"0");
  session.SetProperty(u"OutOfNoRbDiskSpace", u"0");
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
