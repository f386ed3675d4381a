// The installer's record functions over the shared Record objects.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "kernel/path_text.h"
#include "msi/buffer_protocol.h"
#include "msi/record.h"
#include "win/errors.h"

namespace {

using winhost::msi::Record;

// Requests for more fields than this get handle 0 from MsiCreateRecord.
constexpr win::UINT kMaxFields = 65535;

// Because the lookup is a dynamic cast, handles to other object types yield null and so count as
// invalid record handles.
std::shared_ptr<Record> FindRecord(win::MSIHANDLE handle) { return winhost::msi::FindHandleOf<Record>(handle); }

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t chunk[16384];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  close(fd);
  // This succeeds only when the loop ended at end of file. A read error (-1) gives false, and the
  // partly filled bytes are then discarded by the caller.
  return got == 0;
}

}  // namespace

namespace win {

MSIHANDLE MsiCreateRecord(UINT fields) {
  if (fields > kMaxFields) return 0;
  // Allocating up to 65536 fields can throw, and a failure comes back as handle 0.
  try {
    return winhost::msi::AddHandle(std::make_shared<Record>(fields));
  } catch (...) {
    return 0;
  }
}

UINT MsiRecordGetFieldCount(MSIHANDLE record) {
  const auto found = FindRecord(record);
  // An invalid handle gives (UINT)-1 as the count.
  return found ? found->FieldCount() : static_cast<UINT>(-1);
}

BOOL MsiRecordIsNull(MSIHANDLE record, UINT field) {
  const auto found = FindRecord(record);
  // An invalid handle reports FALSE, the same as a non-null field.
  return found && found->IsNull(field) ? TRUE : FALSE;
}

UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, LPWSTR buffer, DWORD* size) {
  const auto found = FindRecord(record);
  if (!found) return ERROR_INVALID_HANDLE;
  // Integers come out in decimal, and null fields and streams come out as empty text.
  return winhost::msi::CopyOut(found->Text(field), buffer, size);
}

UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
  const auto found = FindRecord(record);
  if (!found) return ERROR_INVALID_HANDLE;
  if (!found->InRange(field)) return ERROR_INVALID_PARAMETER;
  found->SetText(field, std::u16string(common::View(value)));
  return ERROR_SUCCESS;
}

INT MsiRecordGetInteger(MSIHANDLE record, UINT field) {
  const auto found = FindRecord(record);
  return found ? found->Integer(field) : MSI_NULL_INTEGER;
}

UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, INT value) {
  const auto found = FindRecord(record);
  if (!found) return ERROR_INVALID_HANDLE;
  if (!found->InRange(field)) return ERROR_INVALID_PARAMETER;
  found->SetInteger(field, value);
  return ERROR_SUCCESS;
}

UINT MsiRecordSetStreamW(MSIHANDLE record, UINT field, LPCWSTR file_path) {
  const auto found = FindRecord(record);
  if (!found) return ERROR_INVALID_HANDLE;
  // Field 0 cannot hold a stream.
  if (!found->InRange(field) || field == 0) return ERROR_INVALID_PARAMETER;
  winhost::msi::StreamData data;
  if (file_path) {
    // The whole file is read into memory now, so later changes to the file do not reach the
    // record.
    if (!ReadWholeFile(winhost::HostPath(file_path), &data.bytes)) return ERROR_FILE_NOT_FOUND;
  } else if (const auto* existing = std::get_if<winhost::msi::StreamData>(&found->At(field))) {
    // The new StreamData starts at read_position 0, which rewinds the existing stream. Giving a
    // null path for a field that is not a stream is refused.
    data.bytes = existing->bytes;  // a null path rewinds the stream
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  found->At(field) = std::move(data);
  return ERROR_SUCCESS;
}

UINT MsiRecordReadStream(MSIHANDLE record, UINT field, char* buffer, DWORD* size) {
  const auto found = FindRecord(record);
  if (!found) return ERROR_INVALID_HANDLE;
  if (!size || !found->InRange(field)) return ERROR_INVALID_PARAMETER;
  auto* stream = std::get_if<winhost::msi::StreamData>(&found->At(field));
  if (!stream) {
    // A null field reads as an empty stream. Any other non-stream field is a type mismatch.
    if (found->IsNull(field)) {
      *size = 0;
      return ERROR_SUCCESS;
    }
    return ERROR_DATATYPE_MISMATCH;
  }
  const std::size_t left = stream->bytes.size() - std::min(stream->read_position, stream->bytes.size());
  // With no buffer, the call only reports how many bytes remain and leaves the position unchanged.
  if (!buffer) {
    *size = static_cast<DWORD>(left);
    return ERROR_SUCCESS;
  }
  // For example, with 10 bytes, position 4 and *size 8: left is 6, so 6 bytes are copied, the
  // position becomes 10 and *size becomes 6. The next call then returns 0 bytes.
  const std::size_t count = std::min<std::size_t>(*size, left);
  std::copy_n(stream->bytes.data() + stream->read_position, count, buffer);
  stream->read_position += count;
  *size = static_cast<DWORD>(count);
  return ERROR_SUCCESS;
}

}  // namespace win
