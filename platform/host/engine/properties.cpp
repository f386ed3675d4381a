// The session's property table.
#include "engine/properties.h"

namespace winhost::engine {

// Only the source is locked; the new object is not yet reachable by other threads.
Properties::Properties(const Properties& other) {
  std::lock_guard guard(other.lock_);
  values_ = other.values_;
}

Properties& Properties::operator=(const Properties& other) {
  if (this == &other) return *this;
  // The copy is made under the source's lock, which is released before this object's lock is
  // taken, so the two locks are never held together and crosswise assignments from two threads
  // cannot deadlock.
  std::map<std::u16string, std::u16string, std::less<>> copy;
  {
    std::lock_guard guard(other.lock_);
    copy = other.values_;
  }
  std::lock_guard guard(lock_);
  values_ = std::move(copy);
  return *this;
}

std::u16string Properties::Get(std::u16string_view name) const {
  std::lock_guard guard(lock_);
  const auto it = values_.find(name);
  // A copy is returned, so the value stays valid after the lock is released.
  return it == values_.end() ? std::u16string() : it->second;
}

bool Properties::Has(std::u16string_view name) const {
  std::lock_guard guard(lock_);
  return values_.find(name) != values_.end();
}

void Properties::Set(std::u16string_view name, std::u16string_view value) {
  // An empty name is ignored, never stored.
  if (name.empty()) return;
  std::lock_guard guard(lock_);
  const auto it = values_.find(name);
  // Erasing on an empty value keeps the rule that no entry holds "", so Has is true only for a set
  // property.
  if (value.empty()) {
    if (it != values_.end()) values_.erase(it);
  } else if (it != values_.end()) {
    it->second.assign(value);
  } else {
    values_.emplace(std::u16string(name), std::u16string(value));
  }
}

std::vector<std::pair<std::u16string, std::u16string>> Properties::All() const {
  std::lock_guard guard(lock_);
  // The copy is taken under the lock, in map order: names compared by char16_t value, so "B" sorts
  // before "a".
  return {values_.begin(), values_.end()};
}

bool IsPublicProperty(std::u16string_view name) {
  if (name.empty()) return false;
  // Only ASCII a-z are checked, so "MY_PROP1" and "_X" are public and "MyProp" is not.
  for (char16_t c : name)
    if (c >= u'a' && c <= u'z') return false;
  return true;
}

bool IsValidPropertyName(std::u16string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  if (!letter(name[0])) return false;
  for (char16_t c : name)
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.') return false;
  return true;
}

}  // namespace winhost::engine
