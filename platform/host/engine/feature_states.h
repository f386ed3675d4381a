// Deciding what happens to each feature and component of a package: the
// package's rows, what the machine holds and what the command line asks go
// in as plain data, the states come out, before anything is changed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace winhost::engine {

inline constexpr int kStateUnknown = -1;  ///< INSTALLSTATE_UNKNOWN: as an action, none
inline constexpr int kStateAbsent = 2;    ///< INSTALLSTATE_ABSENT
inline constexpr int kStateLocal = 3;     ///< INSTALLSTATE_LOCAL

/// An installed-state and action-state pair of a feature or component.
struct ItemState {
  int installed = kStateAbsent;
  int action = kStateUnknown;  ///< no action

  /// What the item is once the installation is done.
  int Outcome() const { return action == kStateUnknown ? installed : action; }
  bool operator==(const ItemState&) const = default;
};

using ItemStates = std::map<std::u16string, ItemState, std::less<>>;

/// A row of the Feature table, its level already changed by the Condition
/// rows that hold.  Level 0 disables the feature.
struct FeatureRow {
  std::u16string name;
  std::u16string parent;
  int level = 1;
};

/// A row of the Component table with what costing knows of it.
struct ComponentRow {
  std::u16string name;
  bool condition = true;    ///< its Condition holds (an empty one does)
  bool transitive = false;  ///< msidbComponentAttributesTransitive: a false condition removes it
  std::vector<std::u16string> features;  ///< from FeatureComponents
  bool permanent = false;  ///< msidbComponentAttributesPermanent: installed, repaired, never removed
  /// It has a ComponentId.  One without is not registered: it is installed
  /// with a feature that comes, and after that neither repaired nor removed.
  bool registered = true;
};

/// What the machine holds of the product in the installation's scope.
struct InstalledProduct {
  bool registered = false;
  /// The registration lists features; one written before they were
  /// recorded does not, and its features are taken to be those the package
  /// installs by default.
  bool has_feature_records = false;
  /// The registration lists components; without them (a sequence without
  /// ProcessComponents), a component counts as installed with its features.
  bool has_component_records = false;
  std::set<std::u16string, std::less<>> features;    ///< installed locally
  std::set<std::u16string, std::less<>> components;  ///< by the Component table's key
};

/// The command line's requests: lists of feature names, or ALL.
struct FeatureRequests {
  int install_level = 1;
  std::u16string add_local;
  std::u16string remove;
  std::u16string reinstall;
};

struct StateDecision {
  ItemStates features;
  ItemStates components;
  bool preselected = false;           ///< a request chose the features, not INSTALLLEVEL
  bool removes_everything = false;    ///< an installed product ends with no feature installed
  std::vector<std::u16string> notes;  ///< what the log should say
  std::u16string error;               ///< a request that cannot be met (a name the package lacks)
};

/// The states of every feature and component.  A fresh installation
/// installs the features whose level is 1..INSTALLLEVEL (or those ADDLOCAL
/// names); an installed product keeps its features unless ADDLOCAL, REMOVE
/// or REINSTALL ask otherwise.  A feature is never installed without its
/// parent.  A component is installed with any installed feature of it when
/// its condition holds, and removed when none keeps it, unless it is
/// permanent or not registered.
StateDecision DecideFeatureStates(const std::vector<FeatureRow>& features, const std::vector<ComponentRow>& components,
                                  const InstalledProduct& installed, const FeatureRequests& requests);

}  // namespace winhost::engine
