// The library's application object: constructed when the library is loaded,
// destroyed when it is unloaded.
#include "custom_actions/application.h"

#include "custom_actions/data_fields.h"

#include "win/ole.h"

namespace custom_actions {

CMsiDownload2::CMsiDownload2() {
  // The download service calls back on this thread; it needs an apartment.
  com_entered_ = win::SUCCEEDED(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED));
}

CMsiDownload2::~CMsiDownload2() {
  if (com_entered_) win::CoUninitialize();
}

namespace {
CMsiDownload2 theApp;
}  // namespace

CMsiDownload2& TheApp() { return theApp; }

bool CMsiDownload2::ParseNameAndLocation(const OwnedText& data) {
  NameField = GetDataField(data, 0, u';');
  LocationField = GetDataField(data, 1, u';');
  return NameField && LocationField;
}

}  // namespace custom_actions
