// Folder resolution and feature and component states.
#include "engine/costing.h"

#include <map>
#include <set>

#include "common/text.h"
#include "engine/session.h"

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
  FolderResolver(Session& session, std::map<std::u16string, DirectoryRow, std::less<>> rows)
      : session_(session), rows_(std::move(rows)) {}

  std::u16string Resolve(const std::u16string& name) {
    if (const auto done = resolved_.find(name); done != resolved_.end()) return done->second;
    // A folder whose property is already set (a standard folder, the command
    // line, a type-35 action) keeps that value.
    std::u16string path = session_.Property(name);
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
    resolved_[name] = path;
    return path;
  }

 private:
  Session& session_;
  std::map<std::u16string, DirectoryRow, std::less<>> rows_;
  std::map<std::u16string, std::u16string> resolved_;
  std::set<std::u16string> visiting_;
};

void ResolveFolders(Session& session) {
  if (!session.Pkg().HasTable("Directory")) return;
  std::map<std::u16string, DirectoryRow, std::less<>> rows;
  for (const msi::Record& r : session.Pkg().Select("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`"))
    rows[r.Text(1)] = {r.Text(2), r.Text(3)};
  FolderResolver resolver(session, rows);
  for (const auto& [name, row] : rows) session.SetProperty(name, resolver.Resolve(name));
}

int InstallLevel(const Session& session) {
  const std::u16string text = session.Property(u"INSTALLLEVEL");
  if (text.empty() || text.size() > 5 || text.find_first_not_of(u"0123456789") != std::u16string::npos) return 1;
  return std::stoi(common::ToUtf8(text));
}

void DecideStates(Session& session) {
  const Package& package = session.Pkg();
  const int level = InstallLevel(session);
  std::lock_guard guard(session.states_lock);
  session.features.clear();
  session.components.clear();
  session.component_directories.clear();
  if (package.HasTable("Feature"))
    for (const msi::Record& r : package.Select("SELECT `Feature`, `Level` FROM `Feature`")) {
      const int feature_level = r.Integer(2);
      session.features[r.Text(1)] = {2, feature_level > 0 && feature_level <= level ? 3 : -1};
    }
  if (package.HasTable("Component"))
    for (const msi::Record& r : package.Select("SELECT `Component`, `Directory_` FROM `Component`")) {
      session.components[r.Text(1)] = {};
      session.component_directories[r.Text(1)] = session.Property(r.Text(2));
    }
  // A component is installed with any feature that is.
  if (package.HasTable("FeatureComponents"))
    for (const msi::Record& r : package.Select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`")) {
      const auto feature = session.features.find(r.Text(1));
      const auto component = session.components.find(r.Text(2));
      if (feature != session.features.end() && component != session.components.end() && feature->second.action == 3)
        component->second.action = 3;
    }
  // REMOVE=ALL takes away everything the product installed, so that the
  // removal actions find each feature and component going absent.
  if (common::EqualsNoCase(session.Property(u"REMOVE"), u"ALL")) {
    for (auto& [name, state] : session.features) state = {3, 2};
    for (auto& [name, state] : session.components) state = {3, 2};
  }
}

}  // namespace

win::UINT CostInitialize(Session& session) {
  session.SetProperty(u"CostingComplete", u"0");
  return win::ERROR_SUCCESS;
}

win::UINT CostFinalize(Session& session) {
  ResolveFolders(session);
  DecideStates(session);
  session.costing_finalized = true;
  session.SetProperty(u"CostingComplete", u"1");
  session.SetProperty(u"OutOfDiskSpace", u"0");
  session.SetProperty(u"OutOfNoRbDiskSpace", u"0");
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
