// Feature and component states from the package's rows, the machine's
// records and the command line's requests.
#include "engine/feature_states.h"

#include <algorithm>

#include "common/text.h"

namespace winhost::engine {
namespace {

using Selection = std::map<std::u16string, bool, std::less<>>;

std::u16string Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

// The features of the package by name, with their parents.
class FeatureTree {
 public:
  explicit FeatureTree(const std::vector<FeatureRow>& rows) {
    for (const FeatureRow& row : rows) rows_.emplace(row.name, &row);
  }

  const FeatureRow* Find(std::u16string_view name) const {
    const auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : it->second;
  }

  /// Parent, grandparent, ...: a loop in the table ends the walk.
  std::vector<std::u16string> Ancestors(std::u16string_view name) const {
    std::vector<std::u16string> chain;
    for (const FeatureRow* row = Find(name); row && !row->parent.empty() && row->parent != row->name;) {
      if (std::find(chain.begin(), chain.end(), row->parent) != chain.end() || row->parent == name) break;
      chain.push_back(row->parent);
      row = Find(row->parent);
    }
    return chain;
  }

  /// Every feature, parents before their children.
  std::vector<std::u16string> TopDown() const {
    std::vector<std::pair<std::size_t, std::u16string>> by_depth;
    for (const auto& [name, row] : rows_) by_depth.emplace_back(Ancestors(name).size(), name);
    std::sort(by_depth.begin(), by_depth.end());
    std::vector<std::u16string> names;
    for (auto& [depth, name] : by_depth) names.push_back(std::move(name));
    return names;
  }

  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (const auto& [name, row] : rows_) names.push_back(name);
    return names;
  }

 private:
  std::map<std::u16string, const FeatureRow*, std::less<>> rows_;
};

// The features a request names: ALL, or a comma-separated list.  A name the
// package does not have is an error: a mistyped feature must not pass for
// an installation that did what was asked.
std::vector<std::u16string> Named(const FeatureTree& tree, const char16_t* property, std::u16string_view list,
                                  StateDecision& decision) {
  if (common::EqualsNoCase(Trimmed(list), u"ALL")) return tree.Names();
  std::vector<std::u16string> names;
  for (const std::u16string& item : common::Split(list, u',')) {
    std::u16string name = Trimmed(item);
    if (name.empty()) continue;
    if (!tree.Find(name)) {
      decision.error = std::u16string(property) + u" names the feature '" + name + u"', which this package does not have.";
      continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

// What INSTALLLEVEL installs: features of level 1..INSTALLLEVEL whose
// parents it installs too.
Selection DefaultSelection(const FeatureTree& tree, int install_level) {
  Selection selected;
  for (const std::u16string& name : tree.TopDown()) {
    const FeatureRow& row = *tree.Find(name);
    bool on = row.level > 0 && row.level <= install_level;
    if (const auto parent = selected.find(row.parent); parent != selected.end() && !parent->second) on = false;
    selected[name] = on;
  }
  return selected;
}

Selection InstalledFeatures(const FeatureTree& tree, const InstalledProduct& installed, const Selection& defaults) {
  Selection local;
  for (const std::u16string& name : tree.Names())
    local[name] = installed.registered &&
                  (installed.has_feature_records ? installed.features.count(name) > 0 : defaults.at(name));
  return local;
}

// Where each feature should end: what is there (or, in a fresh
// installation without requests, what INSTALLLEVEL picks), changed by
// ADDLOCAL and REMOVE; then no feature stays without its parent.
Selection Targets(const FeatureTree& tree, const Selection& defaults, const Selection& installed_local,
                  const InstalledProduct& installed, const FeatureRequests& requests, StateDecision& decision) {
  Selection target = !installed.registered && !decision.preselected ? defaults : installed_local;
  for (const std::u16string& name : Named(tree, u"ADDLOCAL", requests.add_local, decision)) {
    if (tree.Find(name)->level <= 0) {
      decision.notes.push_back(u"Feature " + name + u" is disabled (level 0) and is not installed.");
      continue;
    }
    target[name] = true;
    for (const std::u16string& ancestor : tree.Ancestors(name)) target[ancestor] = true;
  }
  for (const std::u16string& name : Named(tree, u"REMOVE", requests.remove, decision)) target[name] = false;
  for (const std::u16string& name : tree.TopDown()) {
    const FeatureRow& row = *tree.Find(name);
    if (row.level <= 0 && !installed_local.at(name)) target[name] = false;
    if (const auto parent = target.find(row.parent); parent != target.end() && !parent->second) target[name] = false;
  }
  return target;
}

void DecideFeatures(const FeatureTree& tree, const Selection& installed_local, const Selection& target,
                    const std::vector<std::u16string>& reinstall, StateDecision& decision) {
  for (const std::u16string& name : tree.Names()) {
    const bool was = installed_local.at(name), will = target.at(name);
    ItemState& state = decision.features[name];
    state.installed = was ? kStateLocal : kStateAbsent;
    if (was != will)
      state.action = will ? kStateLocal : kStateAbsent;
    else if (will && std::find(reinstall.begin(), reinstall.end(), name) != reinstall.end())
      state.action = kStateLocal;  // written again
  }
}

void DecideComponents(const std::vector<ComponentRow>& components, const InstalledProduct& installed,
                      const Selection& installed_local, const Selection& target, StateDecision& decision) {
  for (const ComponentRow& component : components) {
    bool had_feature = false, kept = false, acted_on = false, arrives = false;
    for (const std::u16string& feature : component.features) {
      if (!target.count(feature)) continue;
      had_feature = had_feature || installed_local.at(feature);
      kept = kept || target.at(feature);
      acted_on = acted_on || decision.features[feature].action == kStateLocal;
      arrives = arrives || (target.at(feature) && !installed_local.at(feature));
    }
    if (!component.registered) {
      // Nothing records it, so nothing knows it is there: it comes with a
      // feature that comes, and is then left alone.
      ItemState& state = decision.components[component.name];
      if (arrives && component.condition) state.action = kStateLocal;
      continue;
    }
    const bool was = installed.registered && (installed.has_component_records
                                                  ? installed.components.count(component.name) > 0
                                                  : had_feature && component.condition);
    ItemState& state = decision.components[component.name];
    state.installed = was ? kStateLocal : kStateAbsent;
    if (kept && component.condition) {
      if (!was || acted_on) state.action = kStateLocal;
    } else if (was && !(kept && !component.transitive)) {
      // A false condition leaves an installed component alone unless it
      // is transitive; no feature left to keep it takes it away.
      if (component.permanent)
        decision.notes.push_back(u"Component " + component.name + u" is permanent: it stays on the machine.");
      else
        state.action = kStateAbsent;
    }
  }
}

}  // namespace

StateDecision DecideFeatureStates(const std::vector<FeatureRow>& features, const std::vector<ComponentRow>& components,
                                  const InstalledProduct& installed, const FeatureRequests& requests) {
  StateDecision decision;
  const FeatureTree tree(features);
  const bool reinstalling = installed.registered && !Trimmed(requests.reinstall).empty();
  decision.preselected = !Trimmed(requests.add_local).empty() || !Trimmed(requests.remove).empty() || reinstalling;
  const Selection defaults = DefaultSelection(tree, requests.install_level);
  const Selection installed_local = InstalledFeatures(tree, installed, defaults);
  const Selection target = Targets(tree, defaults, installed_local, installed, requests, decision);
  const std::vector<std::u16string> reinstall =
      reinstalling ? Named(tree, u"REINSTALL", requests.reinstall, decision) : std::vector<std::u16string>{};
  DecideFeatures(tree, installed_local, target, reinstall, decision);
  DecideComponents(components, installed, installed_local, target, decision);
  decision.removes_everything =
      installed.registered && !features.empty() &&
      std::none_of(target.begin(), target.end(), [](const auto& entry) { return entry.second; });
  return decision;
}

}  // namespace winhost::engine
