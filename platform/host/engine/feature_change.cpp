// What follows a feature's new action: its relatives in the Feature table
// and the components FeatureComponents gives it.
#include "engine/feature_change.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/session.h"
#include "engine/shared_components.h"

namespace winhost::engine {
namespace {

using Names = std::set<std::u16string, std::less<>>;

std::map<std::u16string, std::u16string, std::less<>> FeatureParents(const Session& session) {
  std::map<std::u16string, std::u16string, std::less<>> parents;
  if (!session.Pkg().HasTable("Feature")) return parents;
  for (const msi::Record& row : session.Pkg().Select("SELECT `Feature`, `Feature_Parent` FROM `Feature`"))
    parents[row.Text(1)] = row.Text(2);
  return parents;
}

// The state an item ends in when nothing installs it: removed if it is
// there, else no action.
void Leave(ItemState& item) { item.action = item.installed == kStateLocal ? kStateAbsent : kStateUnknown; }

void Install(ItemState& item) {
  if (item.Outcome() != kStateLocal) item.action = kStateLocal;
}

// The features whose action changes with `feature`'s: its descendants when
// it goes, its ancestors when it comes.
Names CarryOverFeatures(Session& session, std::u16string_view feature) {
  const auto parents = FeatureParents(session);
  Names changed{std::u16string(feature)};
  const bool installs = session.features.at(std::u16string(feature)).Outcome() == kStateLocal;
  if (installs) {
    // Ancestors, bounded by the table's size against a loop of parents.
    std::u16string name(feature);
    for (std::size_t depth = 0; depth < parents.size(); ++depth) {
      const auto parent = parents.find(name);
      if (parent == parents.end() || parent->second.empty() || parent->second == name) break;
      name = parent->second;
      if (const auto item = session.features.find(name); item != session.features.end()) Install(item->second);
      changed.insert(name);
    }
    return changed;
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [child, parent] : parents)
      if (changed.count(parent) && !changed.count(child)) {
        if (const auto item = session.features.find(child); item != session.features.end()) Leave(item->second);
        changed.insert(child);
        grew = true;
      }
  }
  return changed;
}

}  // namespace

void CarryFeatureAction(Session& session, std::u16string_view feature) {
  if (!session.features.count(std::u16string(feature)) || !session.Pkg().HasTable("FeatureComponents")) return;
  const Names changed = CarryOverFeatures(session, feature);
  std::map<std::u16string, std::vector<std::u16string>> features_of;
  for (const msi::Record& row : session.Pkg().Select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`"))
    features_of[row.Text(2)].push_back(row.Text(1));
  for (const auto& [component, features] : features_of) {
    bool touched = false, kept = false;
    for (const std::u16string& name : features) {
      touched = touched || changed.count(name);
      const auto item = session.features.find(name);
      kept = kept || (item != session.features.end() && item->second.Outcome() == kStateLocal);
    }
    const auto item = session.components.find(component);
    if (!touched || item == session.components.end()) continue;
    if (kept) {
      session.released_components.erase(component);
      Install(item->second);
    } else {
      Leave(item->second);
    }
  }
  KeepSharedComponents(session, session.components);
}

}  // namespace winhost::engine
