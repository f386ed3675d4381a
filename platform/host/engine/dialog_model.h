// A dialog of the package as its Dialog and Control rows describe it, with
// its controls in tab order.  Dangling references (a tab order that loops or
// names a control the dialog lacks, a default or cancel button that does not
// exist) are logged and left out, never followed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winhost::engine {

class Session;

/// Control attribute bits.
constexpr std::int64_t kControlVisible = 0x1;
constexpr std::int64_t kControlEnabled = 0x2;
constexpr std::int64_t kControlNoPrefix = 0x20000;
constexpr std::int64_t kControlIconSizeMask = 0x600000;  // 16, 32 or 48 pixels

struct ControlRow {
  std::u16string name;
  std::u16string type;
  int x = 0, y = 0, width = 0, height = 0;
  std::int64_t attributes = 0;
  std::u16string text;  ///< as the table holds it, not formatted
  std::u16string next;
};

struct DialogModel {
  std::u16string name;
  int width = 0, height = 0;
  std::int64_t attributes = 0;
  std::u16string title;  ///< not formatted
  std::u16string default_control;  ///< empty when it names no control
  std::u16string cancel_control;
  /// The tab order from the first control, then the others in table order.
  std::vector<ControlRow> controls;

  bool Modeless() const;
  /// Index of a control; -1 when the dialog has none of that name.
  int IndexOf(std::u16string_view control) const;
};

/// Reads a dialog; nullopt (logged) when the Dialog table has no such row.
std::optional<DialogModel> LoadDialog(const Session& session, std::u16string_view dialog);

}  // namespace winhost::engine
