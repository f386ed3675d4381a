// Small helpers around libmsi's GObject API: owning pointers, the lock that
// serialises every libmsi call, error translation and record conversion.
#pragma once

// The platform's types first: glib defines TRUE and FALSE as macros.
#include "win/errors.h"
#include "win/types.h"

#include <libmsi.h>

#include <memory>
#include <mutex>
#include <string>

#include "msi/record.h"
#include "win/types.h"

namespace winhost::msi {

/// Every call into libmsi holds this lock: libmsi is not made for threads.
std::recursive_mutex& LibmsiLock();

struct GObjectUnref {
  void operator()(void* object) const;
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

/// Frees a GError when it goes.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder();
  GError** out() { return &error; }
  std::string Message() const;
};

/// The Win32 code for a libmsi error (ERROR_FUNCTION_FAILED when unknown).
win::UINT Win32FromLibmsi(const GError* error, win::UINT fallback);

/// A libmsi record holding the fields 1..n of `record` (parameters).
GPtr<LibmsiRecord> ToLibmsiRecord(const Record& record);

/// The text of a libmsi string field; empty when null.
std::string LibmsiString(const LibmsiRecord* record, unsigned field);

}  // namespace winhost::msi
