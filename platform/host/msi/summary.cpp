// Summary information of a database: reading properties and staging
// changes that the next commit writes.
#include "common/text.h"
#include "msi/database_native.h"
#include "win/errors.h"

namespace winhost::msi {
namespace {

// The highest property id accepted. Ids above it read as empty and are refused by SetSummary, and
// SavePendingSummary passes kLastProperty + 1 = 20 as the count to libmsi_summary_info_new.
constexpr unsigned kLastProperty = 19;  // security
// The only integer property reported as VT_I2; every other integer property reads as VT_I4.
constexpr unsigned kCodepage = 1;

}  // namespace

// Staged values come first: a property set with SetSummary and not yet saved reads back as staged,
// so callers see their own changes before the commit. An id above kLastProperty, a failed open or
// a failed type lookup gives a default-constructed SummaryValue.
SummaryValue Database::Summary(unsigned id) {
  SummaryValue value;
  if (id > kLastProperty) return value;
  // The pending map and the libmsi calls share this lock with SetSummary.
  std::lock_guard guard(LibmsiLock());
  if (const auto pending = native_->pending_summary.find(id); pending != native_->pending_summary.end())
    return pending->second;
  // Opened with a count of 0 only to read; GPtr releases the object on every return below.
  GPtr<LibmsiSummaryInfo> info(libmsi_summary_info_new(native_->database.get(), 0, nullptr));
  if (!info) return value;
  const auto property = static_cast<LibmsiProperty>(id);
  ErrorHolder failure;
  const LibmsiPropertyType type = libmsi_summary_info_get_property_type(info.get(), property, failure.out());
  if (failure.error) return value;
  switch (type) {
    case LIBMSI_PROPERTY_TYPE_INT:
      // Example: an int read for id 1 gives VT_I2, and for any other id gives VT_I4.
      value.type = id == kCodepage ? win::VT_I2 : win::VT_I4;
      value.integer = libmsi_summary_info_get_int(info.get(), property, nullptr);
      break;
    case LIBMSI_PROPERTY_TYPE_STRING:
      // A null string leaves the value default-constructed rather than setting an empty text.
      if (const gchar* text = libmsi_summary_info_get_string(info.get(), property, nullptr)) {
        value.type = win::VT_LPSTR;
        value.text = common::FromUtf8(text);
      }
      break;
    case LIBMSI_PROPERTY_TYPE_FILETIME:
      value.type = win::VT_FILETIME;
      value.filetime = libmsi_summary_info_get_filetime(info.get(), property, nullptr);
      break;
    default: break;
  }
  return value;
}

// Only stages the value in pending_summary; nothing reaches libmsi until SavePendingSummary. Id 0
// is refused here although Summary reads it. Setting the same id again replaces the earlier staged
// value.
win::UINT Database::SetSummary(unsigned id, const SummaryValue& value) {
  if (IsReadOnly()) return win::ERROR_ACCESS_DENIED;
  if (id == 0 || id > kLastProperty) return 1608;  // ERROR_UNKNOWN_PROPERTY
  std::lock_guard guard(LibmsiLock());
  native_->pending_summary[id] = value;
  return win::ERROR_SUCCESS;
}

// Sets every staged value on one libmsi summary object, then persists it. The pending map is
// cleared only after persist succeeds, so after any failure all staged values remain for the next
// commit.
win::UINT Database::SavePendingSummary() {
  if (native_->pending_summary.empty()) return win::ERROR_SUCCESS;
  ErrorHolder failure;
  GPtr<LibmsiSummaryInfo> info(libmsi_summary_info_new(native_->database.get(), kLastProperty + 1, failure.out()));
  if (!info) return Win32FromLibmsi(failure.error, win::ERROR_FUNCTION_FAILED);
  for (const auto& [id, value] : native_->pending_summary) {
    const auto property = static_cast<LibmsiProperty>(id);
    bool ok = true;
    switch (value.type) {
      case win::VT_I2:
      // Both widths go through set_int; on read the width comes back from the id alone.
      case win::VT_I4: ok = libmsi_summary_info_set_int(info.get(), property, value.integer, nullptr); break;
      case win::VT_LPSTR:
        ok = libmsi_summary_info_set_string(info.get(), property, common::ToUtf8(value.text).c_str(), nullptr);
        break;
      case win::VT_FILETIME: ok = libmsi_summary_info_set_filetime(info.get(), property, value.filetime, nullptr); break;
      default: break;
    }
    // The first setter failure returns before persist, and the pending map still holds every
    // value.
    if (!ok) return win::ERROR_DATATYPE_MISMATCH;
  }
  ErrorHolder persist_failure;
  if (!libmsi_summary_info_persist(info.get(), persist_failure.out()))
    return Win32FromLibmsi(persist_failure.error, win::ERROR_FUNCTION_FAILED);
  native_->pending_summary.clear();
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::msi
