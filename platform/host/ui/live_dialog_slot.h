// Which modeless dialog the terminal shows, so that a modal dialog drawn over
// it can draw it again once answered.  Read and changed under the terminal's
// lock.
#pragma once

namespace winhost::ui {

class LiveDialog;

LiveDialog* LiveDialogInView();
void SetLiveDialogInView(LiveDialog* dialog);

}  // namespace winhost::ui
