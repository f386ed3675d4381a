// Wide path <-> host path, and errno <-> Win32 error codes.
#include "kernel/path_text.h"

#include <cerrno>

#include "win/errors.h"

namespace winhost {

// Encodes to UTF-8 before swapping separators; a byte-wise swap is sound because the '\' byte
// never occurs inside a UTF-8 multi-byte sequence. For example, u"C:\dir\a.txt" becomes
// "C:/dir/a.txt", and any '/' already there stays.
std::string HostPath(std::u16string_view path) {
  std::string host = common::ToUtf8(path);
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

std::string HostPath(const char16_t* path) { return HostPath(common::View(path)); }

std::u16string WidePath(const std::string& path) { return common::FromUtf8(path); }

// Several errno values share one code: EACCES, EPERM, EROFS and EISDIR all become
// ERROR_ACCESS_DENIED, and EBUSY and ETXTBSY both become ERROR_SHARING_VIOLATION. Any value not
// listed becomes ERROR_INVALID_FUNCTION.
win::DWORD Win32FromErrno(int error) {
  switch (error) {
    case 0: return win::ERROR_SUCCESS;
    case ENOENT: return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return win::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return win::ERROR_ACCESS_DENIED;
    case EEXIST: return win::ERROR_FILE_EXISTS;
    case ENOSPC: return win::ERROR_DISK_FULL;
    case ENOMEM: return win::ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return win::ERROR_FILENAME_EXCED_RANGE;
    case EISDIR: return win::ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY: return win::ERROR_SHARING_VIOLATION;
    case EINVAL: return win::ERROR_INVALID_PARAMETER;
    case EBADF: return win::ERROR_INVALID_HANDLE;
    case ENOTEMPTY: return 145;  // ERROR_DIR_NOT_EMPTY
    case EIO: return win::ERROR_WRITE_FAULT;
    default: return win::ERROR_INVALID_FUNCTION;
  }
}

void SetLastErrorFromErrno(int error) { win::SetLastError(Win32FromErrno(error)); }

}  // namespace winhost
