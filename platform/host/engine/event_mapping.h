// The EventMapping rows of a dialog: which control follows which event the
// installer publishes while the dialog is up (ActionText, ActionData,
// SetProgress, ScriptInProgress), and which of its attributes takes the
// event's value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/dialog_model.h"
#include "ui/shown_dialog.h"

namespace winhost::engine {

struct Subscription {
  std::u16string event;
  std::size_t control = 0;  ///< index into the dialog's controls
  std::u16string attribute;
};

/// The dialog's subscriptions; rows naming a control it lacks, or an
/// attribute other than Text, Progress, Visible and Enabled, are logged and
/// left out.  A text control that follows an event keeps its lines on a
/// terminal (`reserved_lines`), so that the dialog does not change size.
std::vector<Subscription> SubscriptionsOf(const Session& session, const DialogModel& model, ui::ShownDialog& view);

/// What an event carries: a text (ActionText, ActionData), a number
/// (SetProgress: the percentage) or a flag (ScriptInProgress).
struct EventValue {
  std::u16string text;
  int number = 0;
};

/// Gives the event's value to the controls that follow it: the Text
/// attribute takes the text, Progress the number, Visible and Enabled
/// whether the number is non-zero.  True when a control changed.
bool Publish(const std::vector<Subscription>& subscriptions, std::u16string_view event, const EventValue& value,
             ui::ShownDialog& view);

}  // namespace winhost::engine
