// libmsi helpers: the global lock, error codes and record conversion.
#include "msi/libmsi_glue.h"

#include <gio/gio.h>

#include <cstring>
#include <variant>

#include "common/text.h"
#include "win/errors.h"

namespace winhost::msi {

std::recursive_mutex& LibmsiLock() {
  // The mutex is recursive, so a helper holding it can call another helper that takes it too. It
  // is never destroyed.
  static auto* lock = new std::recursive_mutex;  // outlives static destructors
  return *lock;
}

void GObjectUnref::operator()(void* object) const {
  if (object) g_object_unref(object);
}

ErrorHolder::~ErrorHolder() {
  if (error) g_error_free(error);
}

std::string ErrorHolder::Message() const { return error && error->message ? error->message : ""; }

win::UINT Win32FromLibmsi(const GError* error, win::UINT fallback) {
  // Errors from any other domain, and a null error, get the caller's fallback.
  if (!error || error->domain != LIBMSI_RESULT_ERROR) return fallback;
  // Indexed by LibmsiResultError.
  static constexpr win::UINT kCodes[] = {
      win::ERROR_SUCCESS,           win::ERROR_ACCESS_DENIED,   win::ERROR_INVALID_HANDLE,
      win::ERROR_NOT_ENOUGH_MEMORY, win::ERROR_INVALID_DATA,    win::ERROR_OUTOFMEMORY,
      win::ERROR_INVALID_PARAMETER, 110 /* ERROR_OPEN_FAILED */, 120 /* ERROR_CALL_NOT_IMPLEMENTED */,
      win::ERROR_MORE_DATA,         1168 /* ERROR_NOT_FOUND */, 1246 /* ERROR_CONTINUE */,
      win::ERROR_UNKNOWN_PROPERTY,  win::ERROR_BAD_QUERY_SYNTAX, 1616 /* ERROR_INVALID_FIELD */,
      win::ERROR_FUNCTION_FAILED,   win::ERROR_INVALID_TABLE,   win::ERROR_DATATYPE_MISMATCH,
      1804 /* ERROR_INVALID_DATATYPE */};
  // Only codes 1 to 18 are mapped. A code of 0 or one past the end of the table also gives the
  // fallback, so a failure is never reported as ERROR_SUCCESS.
  const auto code = static_cast<std::size_t>(error->code);
  if (code == 0 || code >= std::size(kCodes)) return fallback;
  return kCodes[code];
}

GPtr<LibmsiRecord> ToLibmsiRecord(const Record& record) {
  // Field 0 is not copied. Only fields 1..n reach libmsi, where they fill the query's markers in
  // order.
  GPtr<LibmsiRecord> native(libmsi_record_new(record.FieldCount()));
  if (!native) return native;
  // Null fields are left unset, so they stay null in the libmsi record.
  for (unsigned i = 1; i <= record.FieldCount(); ++i) {
    const Field& field = record.At(i);
    if (const auto* number = std::get_if<std::int32_t>(&field)) {
      libmsi_record_set_int(native.get(), i, *number);
    } else if (const auto* text = std::get_if<std::u16string>(&field)) {
      libmsi_record_set_string(native.get(), i, common::ToUtf8(*text).c_str());
    } else if (const auto* stream = std::get_if<StreamData>(&field)) {
      const gsize size = stream->bytes.size();
      // The bytes are copied into a g_malloc buffer that the memory stream frees with g_free. An
      // empty stream still gets one byte, so the pointer is never null.
      void* copy = g_malloc(size ? size : 1);
      if (size) std::memcpy(copy, stream->bytes.data(), size);
      GPtr<GInputStream> input(g_memory_input_stream_new_from_data(copy, size, g_free));
      libmsi_record_set_stream(native.get(), i, input.get(), size, nullptr, nullptr);
    }
  }
  return native;
}

std::string LibmsiString(const LibmsiRecord* record, unsigned field) {
  // The returned text is a new allocation, freed with g_free once it has been copied.
  gchar* text = libmsi_record_get_string(record, field);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace winhost::msi
