// Session state and the lookups conditions and formatted text make.
#include "engine/session.h"

#include <cstdlib>

#include "common/text.h"

namespace winhost::engine {

// done 30 of total 120 gives 25, or 75 when backward; integer division truncates, so 1 of 3 gives
// 33, and a total of zero or less gives 0 without dividing.
int ProgressBar::Percent() const {
  if (total <= 0) return 0;
  std::int64_t value = done * 100 / total;
  if (backward) value = 100 - value;
  // A done value outside 0..total is clamped to 0..100.
  return static_cast<int>(value < 0 ? 0 : value > 100 ? 100 : value);
}

// MsiHiddenProperties is read on every call and split at ';' with an exact, case-sensitive match,
// so "PASSWORD;PIN" hides PIN but not Pin.
bool Session::IsHidden(std::u16string_view name) const {
  for (const std::u16string& hidden : common::Split(properties_.Get(u"MsiHiddenProperties"), u';'))
    if (hidden == name) return true;
  return false;
}

std::u16string Session::ForLog(std::u16string_view name, std::u16string_view value) const {
  // An empty value is shown as it is even when hidden, so the log still tells a deletion from a
  // change.
  return IsHidden(name) && !value.empty() ? u"**********" : std::u16string(value);
}

void Session::SetProperty(std::u16string_view name, std::u16string_view value) {
  const std::u16string old = properties_.Get(name);
  // Comparing first means a set that changes nothing writes no log line, for example removing a
  // property that was never set.
  if (old == value) return;
  properties_.Set(name, value);
  const std::u16string shown_old = ForLog(name, old);
  const std::u16string shown_new = ForLog(name, value);
  std::u16string line;
  // Because an empty value means unset, an empty new value logs a deletion, an empty old value
  // logs an addition, and anything else logs a change.
  if (value.empty())
    line = u"PROPERTY CHANGE: Deleting " + std::u16string(name) + u" property. Its current value is '" + shown_old + u"'.";
  else if (old.empty())
    line = u"PROPERTY CHANGE: Adding " + std::u16string(name) + u" property. Its value is '" + shown_new + u"'.";
  else
    line = u"PROPERTY CHANGE: Modifying " + std::u16string(name) + u" property. Its current value is '" + shown_old +
           u"'. Its new value: '" + shown_new + u"'.";
  Log().EngineLine(side_, line);
}

std::u16string Session::Environment(std::u16string_view name) const {
  const std::string key = common::ToUtf8(name);
  // The name is tried as given, then upper-cased, so "Path" finds PATH on the second try; a
  // variable that is unset and one that is set to empty both give "".
  if (const char* value = std::getenv(key.c_str())) return common::FromUtf8(value);
  // The platform's environment names do not depend on case.
  if (const char* value = std::getenv(common::ToUtf8(common::ToUpper(name)).c_str())) return common::FromUtf8(value);
  return {};
}

std::optional<int> Session::ComponentState(std::u16string_view name, bool installed) const {
  // states_lock guards components, features and component_directories together; `installed` picks
  // the installed state over the action state.
  std::lock_guard guard(states_lock);
  const auto it = components.find(name);
  if (it == components.end()) return std::nullopt;
  return installed ? it->second.installed : it->second.action;
}

std::optional<int> Session::FeatureState(std::u16string_view name, bool installed) const {
  std::lock_guard guard(states_lock);
  const auto it = features.find(name);
  if (it == features.end()) return std::nullopt;
  return installed ? it->second.installed : it->second.action;
}

std::optional<std::u16string> Session::ComponentFolder(std::u16string_view key) const {
  std::lock_guard guard(states_lock);
  const auto state = components.find(key);
  const auto folder = component_directories.find(key);
  if (state == components.end() || folder == component_directories.end()) return std::nullopt;
  // Only a component being installed has a target folder.
  if (state->second.action != 3 && state->second.action != 4) return std::nullopt;
  return folder->second;
}

std::optional<std::u16string> Session::FilePath(std::u16string_view key) const {
  // The File row gives the component, whose folder is then looked up; either step can fail with
  // nullopt.
  if (!Pkg().HasTable("File")) return std::nullopt;
  const auto row = Pkg().SelectOne("SELECT `Component_`, `FileName` FROM `File` WHERE `File` = ?", key);
  if (!row) return std::nullopt;
  const auto folder = ComponentFolder(row->Text(1));
  if (!folder) return std::nullopt;
  std::u16string name = row->Text(2);
  // A FileName holding "short|long" keeps the part after the bar, so "README~1.TXT|Read me.txt"
  // becomes "Read me.txt".
  if (const auto bar = name.find(u'|'); bar != std::u16string::npos) name = name.substr(bar + 1);
  // The folder and the name are joined with no separator added, so the path is correct only when
  // the folder already ends with one.
  return *folder + name;
}

}  // namespace winhost::engine
