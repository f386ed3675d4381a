// The installer handles of one package operation, all released when the
// operation ends: the view closed first, then the summary-information,
// record, view and database handles.  Holds no OS code.
#pragma once

#include <optional>
#include <string>

#include "win/errors.h"
#include "win/msi.h"

namespace package_detail {

struct OperationHandles {
  win::MSIHANDLE database = 0;
  win::MSIHANDLE view = 0;
  win::MSIHANDLE record = 0;
  win::MSIHANDLE summary = 0;

  OperationHandles() = default;
  OperationHandles(const OperationHandles&) = delete;
  OperationHandles& operator=(const OperationHandles&) = delete;
  ~OperationHandles() { ReleaseView(); CloseOne(summary); CloseOne(database); }

  /// Closes the view and its record, as before a second query.
  void ReleaseView() {
    if (view) win::MsiViewClose(view);
    CloseOne(record);
    CloseOne(view);
  }

 private:
  static void CloseOne(win::MSIHANDLE& handle) {
    if (handle) win::MsiCloseHandle(handle);
    handle = 0;
  }
};

/// The paths' and values' buffer size of the package operations.
constexpr win::DWORD kValueBuffer = 260;

/// Field `field` of a record read with a 260-character buffer; nullopt when
/// the read fails (a longer value included).
std::optional<std::u16string> ReadRecordText(win::MSIHANDLE record, win::UINT field);

}  // namespace package_detail
