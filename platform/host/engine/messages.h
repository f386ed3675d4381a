// Installer messages: how a record sent with MsiProcessMessage (or by the
// engine itself) reaches the log and the user interface.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "msi/record.h"
#include "win/msi.h"

namespace winhost::engine {

class Session;
struct InstallRun;

/// Routes a message (kind in the high byte, MB_ style bits below) to the log
/// and the user interface.  Returns the button pressed (IDOK ...), 0 when
/// nothing handled it, -1 for a kind the installer does not know.
int ProcessMessage(Session& session, win::INSTALLMESSAGE message, const msi::Record& record);

/// The Cancel button of the user interface pressed: with a progress dialog
/// whose Cancel button has events, the user-interface thread carries them
/// out (asking for confirmation); otherwise the installation ends after the
/// current action.
void PressCancelButton(InstallRun& run);

/// The text of a message record for the log or for display: its own
/// template, or the Error table's text for the number in field 1 with the
/// kind's prefix, or its fields listed.
std::u16string MessageText(const Session& session, win::INSTALLMESSAGE kind, const msi::Record& record,
                           bool for_log);

/// Sends the installer's own error `number` with its arguments in fields
/// 2, 3 ...; returns the button pressed.
int ReportInstallerError(Session& session, int number, std::initializer_list<std::u16string_view> arguments,
                         win::INSTALLMESSAGE kind = win::INSTALLMESSAGE_ERROR, unsigned style = 0);

/// Announces an action (ACTIONSTART) with its description and template.
void AnnounceAction(Session& session, std::u16string_view action, std::u16string_view description,
                    std::u16string_view message_template);

}  // namespace winhost::engine
