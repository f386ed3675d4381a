// Messages shown in the package's own error dialog (the property
// ErrorDialog): the message in its ErrorText control, only the buttons the
// message's MB_ bits ask for (the controls named by their letters A, C, I,
// N, O, R, Y), the icon by the message's kind, and the result of the pressed
// button's EndDialog event back to the sender.
#pragma once

#include <optional>
#include <string_view>

#include "win/msi.h"

namespace winhost::engine {

class Session;

/// The answer (IDOK ...) to the message; nullopt when the package names no
/// error dialog or one that cannot show this message (the reason logged):
/// the caller then shows a plain message box.
std::optional<int> ShowInErrorDialog(Session& session, win::INSTALLMESSAGE kind, unsigned style,
                                     std::u16string_view text);

}  // namespace winhost::engine
