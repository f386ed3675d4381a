// Building the shown form of a dialog from its rows.
#include "engine/dialog_view.h"

#include <set>

#include "common/text.h"
#include "engine/control_text.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

// The icon-size bits shifted down give 0 to 3, and each step is 16 pixels. For example, attributes
// 0x400000 give 2 and so 32 by 32; 0 keeps the row's own size.
constexpr int kIconSizeShift = 21;
constexpr int kIconSizeStep = 16;

struct ControlKindName {
  std::u16string_view type;
  ui::ControlKind kind;
};
// Type names match exactly and case-sensitively. Bitmap is shown as a picture, and any type not
// listed becomes Other.
constexpr ControlKindName kKinds[] = {
    {u"Text", ui::ControlKind::Text},           {u"PushButton", ui::ControlKind::PushButton},
    {u"Bitmap", ui::ControlKind::Picture},      {u"Icon", ui::ControlKind::Icon},
    {u"ProgressBar", ui::ControlKind::ProgressBar}, {u"Line", ui::ControlKind::Line},
};

ui::ControlKind KindOf(std::u16string_view type) {
  for (const ControlKindName& entry : kKinds)
    if (entry.type == type) return entry.kind;
  return ui::ControlKind::Other;
}

// A letter or digit mnemonic is used first, otherwise the first letter or digit of the shown text,
// both lower-cased. The result is 0 when there is neither. For example, no mnemonic and the text
// "Next >" give 'n'.
char KeyOf(char16_t mnemonic, const std::u16string& text) {
  const auto usable = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
  if (usable(common::ToLower(mnemonic))) return static_cast<char>(common::ToLower(mnemonic));
  for (char16_t c : text)
    if (usable(common::ToLower(c))) return static_cast<char>(common::ToLower(c));
  return 0;
}

// What the dialog may draw: the package's text styles and pictures.
class Resources {
 public:
  // The style names are read once per view. Without a TextStyle table the set stays empty and
  // every style a text names is logged.
  explicit Resources(const Session& session) : session_(session) {
    if (session.Pkg().HasTable("TextStyle"))
      for (const msi::Record& row : session.Pkg().Select("SELECT `TextStyle` FROM `TextStyle`")) styles_.insert(row.Text(1));
  }

  // Missing styles are only logged; the text itself is left unchanged.
  void CheckStyles(const std::u16string& where, const std::vector<std::u16string>& styles) const {
    for (const std::u16string& style : styles)
      if (!styles_.count(style))
        Note(where + u": text style " + style + u" is not in the TextStyle table; the text is shown in the default font.");
  }

  // The Binary table is queried on each call. An empty name counts as missing and is logged too.
  bool HasPicture(const std::u16string& where, const std::u16string& name) const {
    const bool held = !name.empty() && session_.Pkg().HasTable("Binary") &&
                      session_.Pkg().SelectOne("SELECT `Name` FROM `Binary` WHERE `Name` = ?", name).has_value();
    if (!held) Note(where + u": picture " + name + u" is not in the Binary table; only its name is shown.");
    return held;
  }

 private:
  void Note(const std::u16string& line) const { session_.Log().EngineLine(session_.Side(), line); }

  const Session& session_;
  // The transparent comparator lets count() take the style strings as they come.
  std::set<std::u16string, std::less<>> styles_;
};

ui::ShownControl ControlView(const Session& session, const Resources& resources, const std::u16string& dialog,
                             const ControlRow& row) {
  const std::u16string where = u"Dialog " + dialog + u", control " + row.name;
  ui::ShownControl control;
  control.name = row.name;
  control.kind = KindOf(row.type);
  control.x = row.x;
  control.y = row.y;
  control.width = row.width;
  control.height = row.height;
  control.visible = (row.attributes & kControlVisible) != 0;
  control.enabled = (row.attributes & kControlEnabled) != 0;
  // A control of another type is logged but still returned with its position and flags, only
  // without text.
  if (control.kind == ui::ControlKind::Other)
    session.Log().EngineLine(session.Side(), where + u": a control of type " + row.type + u" is not shown here.");
  if (control.kind == ui::ControlKind::Picture || control.kind == ui::ControlKind::Icon) {
    // The Text cell is formatted before it is looked up, so a picture named through a property
    // resolves to its value first.
    control.text = CutForDisplay(session.Format(row.text));
    control.missing_image = !resources.HasPicture(where, control.text);
    // Only icons take the size bits; a bitmap keeps the row's width and height.
    if (const int size = static_cast<int>((row.attributes & kControlIconSizeMask) >> kIconSizeShift);
        control.kind == ui::ControlKind::Icon && size > 0)
      control.width = control.height = size * kIconSizeStep;
    return control;
  }
  // Progress bars, lines and other types get no text.
  if (control.kind != ui::ControlKind::Text && control.kind != ui::ControlKind::PushButton) return control;
  // The NoPrefix attribute bit is passed as ShowTableText's flag.
  const ShownText shown = ShowTableText(session, row.text, (row.attributes & kControlNoPrefix) != 0);
  resources.CheckStyles(where, shown.styles);
  control.text = shown.text;
  if (control.kind == ui::ControlKind::PushButton) {
    control.key = KeyOf(shown.mnemonic, shown.text);
    control.answer = AnswerWordOf(row.name);
  }
  return control;
}

}  // namespace

std::string AnswerWordOf(std::u16string_view button) { return common::ToUtf8(common::ToLower(button)); }

ui::ShownDialog ViewOf(const Session& session, const DialogModel& model) {
  const Resources resources(session);
  ui::ShownDialog view;
  view.name = model.name;
  // The title is shown with the flag a control gets from kControlNoPrefix always set.
  const ShownText title = ShowTableText(session, model.title, true);
  resources.CheckStyles(u"Dialog " + model.name + u", title", title.styles);
  view.title = title.text;
  view.width = model.width;
  view.height = model.height;
  // The controls keep the model's order, so the indices from model.IndexOf are valid for the view.
  // An empty default or cancel control gives -1.
  for (const ControlRow& row : model.controls) view.controls.push_back(ControlView(session, resources, model.name, row));
  view.default_button = model.IndexOf(model.default_control);
  view.cancel_button = model.IndexOf(model.cancel_control);
  return view;
}

}  // namespace winhost::engine
