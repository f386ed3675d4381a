// A session's property table: case-sensitive names, text values, an empty
// value meaning "not set".  Safe to use from the user-interface thread and
// the execute thread at once.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace winhost::engine {

class Properties {
 public:
  Properties() = default;
  Properties(const Properties& other);
  Properties& operator=(const Properties& other);

  /// The value, or "" when the property is not set.
  std::u16string Get(std::u16string_view name) const;
  bool Has(std::u16string_view name) const;
  /// Sets the value; an empty value removes the property.
  void Set(std::u16string_view name, std::u16string_view value);
  void Remove(std::u16string_view name) { Set(name, {}); }

  /// Every property, ordered by name (for the log's property dump).
  std::vector<std::pair<std::u16string, std::u16string>> All() const;

 private:
  mutable std::mutex lock_;
  std::map<std::u16string, std::u16string, std::less<>> values_;
};

/// Public properties are those whose names hold no lower-case letter; they
/// travel from the user-interface sequence to the execute sequence.
bool IsPublicProperty(std::u16string_view name);

/// A name the installer accepts for a property: a letter or underscore, then
/// letters, digits, underscores and periods.
bool IsValidPropertyName(std::u16string_view name);

}  // namespace winhost::engine
