// Events of the installer given to the controls that subscribe to them.
#include "engine/event_mapping.h"

#include <algorithm>

#include "engine/session.h"

namespace winhost::engine {
namespace {

// A text control that follows a Text event reserves its height over 10 lines, clamped to 1 to 3.
// For example, height 25 gives 2, height 5 gives 1 and height 60 gives 3.
constexpr int kDialogUnitsPerLine = 10;
constexpr int kMostFollowingLines = 3;

constexpr std::u16string_view kAttributes[] = {u"Text", u"Progress", u"Visible", u"Enabled"};

bool KnownAttribute(std::u16string_view attribute) {
  for (std::u16string_view known : kAttributes)
    if (known == attribute) return true;
  return false;
}

// Apply returns false when the value is already there, so Publish reports only real changes.
// Attributes it does not know also give false.
bool Apply(ui::ShownControl& control, std::u16string_view attribute, const EventValue& value) {
  if (attribute == u"Text") {
    if (control.text == value.text) return false;
    control.text = value.text;
  } else if (attribute == u"Progress") {
    // For example, a value of 150 shows as 100 and -5 shows as 0.
    const int percent = std::clamp(value.number, 0, 100);
    if (control.percent == percent) return false;
    control.percent = percent;
  } else if (attribute == u"Visible") {
    if (control.visible == (value.number != 0)) return false;
    control.visible = value.number != 0;
  } else if (attribute == u"Enabled") {
    if (control.enabled == (value.number != 0)) return false;
    control.enabled = value.number != 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The view must be built from the same model, since model.IndexOf's index is used directly into
// view.controls.
std::vector<Subscription> SubscriptionsOf(const Session& session, const DialogModel& model, ui::ShownDialog& view) {
  std::vector<Subscription> subscriptions;
  if (!session.Pkg().HasTable("EventMapping")) return subscriptions;
  msi::Record parameters(1);
  parameters.SetText(1, model.name);
  for (const msi::Record& row : session.Pkg().Select(
           "SELECT `Control_`, `Event`, `Attribute` FROM `EventMapping` WHERE `Dialog_` = ?", &parameters)) {
    const int index = model.IndexOf(row.Text(1));
    if (index < 0) {
      session.Log().EngineLine(session.Side(), u"Dialog " + model.name + u": event " + row.Text(2) +
                                                   u" is mapped to control " + row.Text(1) +
                                                   u", which the dialog does not have.");
      continue;
    }
    if (!KnownAttribute(row.Text(3))) {
      session.Log().EngineLine(session.Side(), u"Dialog " + model.name + u": event " + row.Text(2) +
                                                   u" would set attribute " + row.Text(3) + u" of control " +
                                                   row.Text(1) + u", which is not followed here.");
      continue;
    }
    ui::ShownControl& control = view.controls[static_cast<std::size_t>(index)];
    // Only a text control that follows Text reserves lines; other attributes and kinds keep the
    // default.
    if (control.kind == ui::ControlKind::Text && row.Text(3) == u"Text")
      control.reserved_lines = std::clamp(control.height / kDialogUnitsPerLine, 1, kMostFollowingLines);
    // Duplicate rows are kept, so the same event can set the same attribute twice.
    subscriptions.push_back({row.Text(2), static_cast<std::size_t>(index), row.Text(3)});
  }
  return subscriptions;
}

bool Publish(const std::vector<Subscription>& subscriptions, std::u16string_view event, const EventValue& value,
             ui::ShownDialog& view) {
  bool changed = false;
  for (const Subscription& subscription : subscriptions)
    if (subscription.event == event && subscription.control < view.controls.size())
      changed = Apply(view.controls[subscription.control], subscription.attribute, value) || changed;
  return changed;
}

}  // namespace winhost::engine
