// Reading a dialog from the Dialog and Control tables.
#include "engine/dialog_model.h"

#include <set>

#include "common/text.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

// Bit of the Dialog table's Attributes column; Modeless() is true when it is clear.
constexpr std::int64_t kDialogModal = 0x2;

// A null integer cell reads as 0, so an empty Width, Height or Attributes never carries the
// MSI_NULL_INTEGER sentinel into the model.
int IntegerOr0(const msi::Record& row, unsigned field) {
  const std::int32_t value = row.Integer(field);
  return value == win::MSI_NULL_INTEGER ? 0 : value;
}

void Note(const Session& session, const std::u16string& line) { session.Log().EngineLine(session.Side(), line); }

// Yields the dialog's Control rows in the order the query returns them. It is empty when the
// package has no Control table, so a dialog without controls still loads. Record fields 1 to 9
// follow the SELECT order onto ControlRow's members.
std::vector<ControlRow> ControlsInTableOrder(const Session& session, std::u16string_view dialog) {
  std::vector<ControlRow> controls;
  if (!session.Pkg().HasTable("Control")) return controls;
  msi::Record parameters(1);
  parameters.SetText(1, std::u16string(dialog));
  for (const msi::Record& row : session.Pkg().Select(
           "SELECT `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`, `Control_Next` "
           "FROM `Control` WHERE `Dialog_` = ?",
           &parameters))
    controls.push_back({row.Text(1), row.Text(2), IntegerOr0(row, 3), IntegerOr0(row, 4), IntegerOr0(row, 5),
                        IntegerOr0(row, 6), IntegerOr0(row, 7), row.Text(8), row.Text(9)});
  return controls;
}

// Exact, case-sensitive match; with repeated names the first one wins. The -1 result is what
// IndexOf and the view and event code test for.
int Find(const std::vector<ControlRow>& controls, std::u16string_view name) {
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].name == name) return static_cast<int>(i);
  return -1;
}

// The controls from `first` along Control_Next, then the rest in table order.
std::vector<ControlRow> InTabOrder(const Session& session, std::u16string_view dialog, std::vector<ControlRow> rows,
                                   const std::u16string& first) {
  const std::u16string where = u"Dialog " + std::u16string(dialog) + u": ";
  std::vector<ControlRow> ordered;
  std::vector<bool> taken(rows.size(), false);
  std::u16string current = first;
  std::u16string previous;
  // The walk ends normally on an empty Control_Next, and with a log line on a name the dialog
  // lacks; a control already taken also stops it.
  while (!current.empty()) {
    const int index = Find(rows, current);
    if (index < 0) {
      Note(session, where + (previous.empty() ? u"its first control " + current
                                              : u"control " + previous + u" names " + current + u" as the next") +
                        u", which the dialog does not have; the tab order ends there.");
      break;
    }
    // Coming back to the first control is the usual closed ring and ends silently; a loop to any
    // other control is logged. For example A→B→C→A ends quietly after C, while A→B→C→B logs at B.
    if (taken[static_cast<std::size_t>(index)]) {
      if (current != first) Note(session, where + u"the tab order loops at control " + current + u"; it ends there.");
      break;
    }
    taken[static_cast<std::size_t>(index)] = true;
    ordered.push_back(rows[static_cast<std::size_t>(index)]);
    previous = current;
    current = rows[static_cast<std::size_t>(index)].next;
  }
  // Controls the chain never reached follow it in table order. For example, with table order A, B,
  // C, D, first control C, C→A and A's next empty, the result is C, A, B, D. `rows` is taken by
  // value so these can be moved out.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!taken[i]) ordered.push_back(std::move(rows[i]));
  return ordered;
}

// An empty name stays empty without a log line. A name the model's controls do not hold is logged
// and cleared, so an empty default or cancel control always means none.
std::u16string ExistingControl(const Session& session, const DialogModel& model, std::u16string name,
                               const char16_t* role) {
  if (name.empty() || model.IndexOf(name) >= 0) return name;
  Note(session, u"Dialog " + model.name + u": its " + role + u" control " + name + u" does not exist.");
  return {};
}

}  // namespace

bool DialogModel::Modeless() const { return (attributes & kDialogModal) == 0; }

int DialogModel::IndexOf(std::u16string_view control) const { return Find(controls, control); }

std::optional<DialogModel> LoadDialog(const Session& session, std::u16string_view dialog) {
  std::optional<msi::Record> row;
  // A missing Dialog table is treated like a missing row.
  if (session.Pkg().HasTable("Dialog"))
    row = session.Pkg().SelectOne(
        "SELECT `Dialog`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`, `Control_Default`, "
        "`Control_Cancel` FROM `Dialog` WHERE `Dialog` = ?",
        dialog);
  if (!row) {
    Note(session, u"Dialog " + std::u16string(dialog) + u" is not in the Dialog table; it is not shown.");
    return std::nullopt;
  }
  DialogModel model;
  model.name = row->Text(1);
  model.width = IntegerOr0(*row, 2);
  model.height = IntegerOr0(*row, 3);
  model.attributes = IntegerOr0(*row, 4);
  model.title = row->Text(5);
  // The controls must be in the model before the two ExistingControl calls, which look them up
  // through model.IndexOf.
  model.controls = InTabOrder(session, dialog, ControlsInTableOrder(session, dialog), row->Text(6));
  model.default_control = ExistingControl(session, model, row->Text(7), u"default");
  model.cancel_control = ExistingControl(session, model, row->Text(8), u"cancel");
  return model;
}

}  // namespace winhost::engine
