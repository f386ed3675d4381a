// Formatted text: [Property], [1]..[n] record fields, [%ENV], [\x] for a
// literal character, [~] for a null character, [#File] and [$Component]
// paths, [[Name]] indirection, {...} groups dropped when any of their
// references is empty, {{...}} text for the log only and {\Style} kept for
// the user interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winhost::msi {
class Record;
}

namespace winhost::engine {

/// What formatted text can ask about the session.
class FormatContext {
 public:
  virtual ~FormatContext() = default;
  virtual std::u16string Property(std::u16string_view name) const = 0;
  virtual std::u16string Environment(std::u16string_view name) const = 0;
  /// [#key]: the full path of a file of the File table; nullopt when unknown.
  virtual std::optional<std::u16string> FilePath(std::u16string_view key) const { return std::nullopt; }
  /// [$key]: the folder of a component that is being installed.
  virtual std::optional<std::u16string> ComponentFolder(std::u16string_view key) const { return std::nullopt; }
};

/// Who reads the result: the log keeps {{...}} text and drops styles, the
/// user interface drops {{...}} and keeps {\Style}.
enum class FormatTarget { Display, Log };

/// Formats `text`; `record` (may be null) supplies [1]..[n], `context` (may
/// be null) everything else.
std::u16string FormatText(std::u16string_view text, const FormatContext* context, const msi::Record* record,
                          FormatTarget target = FormatTarget::Display);

/// A record as a message: its field 0 as the template, or, without one,
/// "1: v1 2: v2 ..." over its fields.
std::u16string FormatRecord(const msi::Record& record, const FormatContext* context,
                            FormatTarget target = FormatTarget::Display);

}  // namespace winhost::engine
