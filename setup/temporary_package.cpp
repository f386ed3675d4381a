// The temporary copy of the embedded download package.  Holds no OS code.
#include "setup/temporary_package.h"

#include "common/handle.h"
#include "common/hresult.h"
#include "common/text.h"
#include "setup/resource_ids.h"
#include "setup/text_buffer.h"
#include "win/kernel.h"
#include "win/ole.h"
#include "win/shell.h"

namespace setup {

namespace {

/// The GUID's standard form in upper case without its braces; the all-zero
/// GUID when none can be made.
std::u16string NewGuidText() {
  // A failed creation resets the GUID to zero, so the text below never comes from whatever the
  // call may have left in it.
  win::GUID guid{};
  if (win::CoCreateGuid(&guid) < 0) guid = win::GUID{};
  tTextBuffer<50> text;
  // StringFromGUID2 returns 0 when the buffer is too small; 50 characters hold the braced standard
  // form and its terminator.
  if (win::StringFromGUID2(guid, text.data(), tTextBuffer<50>::kSize) == 0) return {};
  const std::u16string braced = common::ToUpper(text.view());
  // Drops the first and last characters, the braces of the standard form; a text of two characters
  // or fewer gives an empty name.
  return braced.size() > 2 ? braced.substr(1, braced.size() - 2) : std::u16string();
}

}  // namespace

std::u16string NewTemporaryPackagePath() {
  PathBuffer folder;
  const win::DWORD length = win::GetTempPathW(PathBuffer::kSize, folder.data());
  // GetTempPathW returns 0 on failure, and a length of at least the buffer size when the folder
  // does not fit; both cases give an empty path.
  if (length == 0 || length >= PathBuffer::kSize) return {};
  return NewGuidPathIn(folder.str(), u".msi");
}

std::u16string NewGuidPathIn(const std::u16string& folder, const char16_t* extension) {
  PathBuffer path(folder);
  const std::u16string name = NewGuidText();
  // A folder longer than the buffer is cut on copy, and a length that differs from the original
  // shows this; a cut folder, an empty name or a failed append or extension gives an empty path
  // rather than a path somewhere else.
  if (path.view().size() != folder.size() || name.empty() || !win::PathAppendW(path.data(), name.c_str()) ||
      !win::PathAddExtensionW(path.data(), extension))
    return {};
  return path.str();
}

win::HRESULT WriteEmbeddedDownloadPackage(const std::u16string& path) {
  const win::HRSRC found = win::FindResourceW(nullptr, win::MAKEINTRESOURCEW(IDR_DOWNLOAD_PACKAGE), win::RT_RCDATA);
  // Each step runs only when the one before it succeeded, so a missing resource falls through to
  // the single check below.
  const win::HGLOBAL loaded = found ? win::LoadResource(nullptr, found) : nullptr;
  const win::DWORD size = found ? win::SizeofResource(nullptr, found) : 0;
  const void* bytes = loaded ? win::LockResource(loaded) : nullptr;
  // An empty resource is no package, whatever the last-error code says.
  if (!bytes || size == 0) return common::HResultFromLastErrorOr(win::E_FAIL);

  // CREATE_ALWAYS truncates any file already at the path; other handles may read it but not write
  // it while this one is open.
  common::FileHandle file(win::CreateFileW(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                           nullptr, win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (!file.IsValid()) return common::HResultFromLastErrorOr(win::E_FAIL);
  win::DWORD written = 0;
  // A short write is also a failure; on every return after this point the holder closes the file.
  if (!win::WriteFile(file, bytes, size, &written, nullptr) || written != size)
    return common::HResultFromLastErrorOr(win::E_FAIL);
  return 0;
}

}  // namespace setup
