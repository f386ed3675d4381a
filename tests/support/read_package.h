// What a reader of an installer package touches, for the tests that feed
// damaged packages to the database layer: every Property row and the
// package code.
#pragma once

#include "win/msi.h"

namespace test_support {

/// Reads every Property value and the package code of an open database,
/// closing what it opens; a damaged database may fail any step.
inline void ReadEveryProperty(win::MSIHANDLE database) {
  win::MSIHANDLE view = 0, record = 0, summary = 0;
  if (win::MsiDatabaseOpenViewW(database, u"SELECT * FROM `Property`", &view) == 0 && win::MsiViewExecute(view, 0) == 0)
    while (win::MsiViewFetch(view, &record) == 0) {
      char16_t buffer[260];
      win::DWORD size = 260;
      win::MsiRecordGetStringW(record, 2, buffer, &size);
      win::MsiCloseHandle(record);
    }
  if (view) {
    win::MsiViewClose(view);
    win::MsiCloseHandle(view);
  }
  if (win::MsiGetSummaryInformationW(database, nullptr, 0, &summary) == 0) {
    char16_t buffer[260];
    win::DWORD size = 260;
    win::UINT type = 0;
    win::MsiSummaryInfoGetPropertyW(summary, 9, &type, nullptr, nullptr, buffer, &size);
    win::MsiCloseHandle(summary);
  }
}

}  // namespace test_support
