// Entry of the setup executable: hosts the one application object.  The exit
// code is 0 whatever happens; outcomes reach the user only through boxes.
#include "setup/setup_app.h"

namespace {

setup::CSetupApp TheApp;

}  // namespace

int main() {
  try {
    setup::RunApplication(TheApp);
  } catch (...) {
  }
  return 0;
}
