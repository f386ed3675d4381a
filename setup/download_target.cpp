// Where the product package is saved, and which candidate package names suit
// this system.  Holds no OS code.
#include "common/hresult.h"
#include "setup/setup_run.h"
#include "setup/text_buffer.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace setup {

namespace {

using SuffixList = std::vector<std::u16string>;

bool NativeIs64Bit() {
  win::SYSTEM_INFO info{};
  win::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_IA64 ||
         info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64;
}

bool RunsUnderEmulation() {
  win::BOOL wow64 = win::FALSE;
  return win::IsWow64Process(win::GetCurrentProcess(), &wow64) && wow64 == 1;
}

}  // namespace

std::optional<std::vector<std::u16string>> CSetupRun::GetPlatformSuffixes() {
  const win::DWORD major = win::GetVersion() & 0xFF;
  if (major < 6) return SuffixList{u"W"};
  if (NativeIs64Bit() || RunsUnderEmulation()) return SuffixList{u"Vx64", u"V", u"W"};
  return SuffixList{u"V", u"W"};
}

win::HRESULT CSetupRun::PrepareDownloadTarget() {
  if (DownloadTarget.empty()) {
    PathBuffer temp;
    if (win::GetTempPathW(PathBuffer::kSize, temp.data()) < PathBuffer::kSize) DownloadTarget = temp.str();
  }
  if (!DownloadTarget.empty()) {
    PathBuffer canonical;
    if (win::PathCanonicalizeW(canonical.data(), DownloadTarget.c_str())) DownloadTarget = canonical.str();
  }
  // A target too long for a path would be cut, and the package saved where
  // the user never said: refuse it before any folder is made for it.
  if (DownloadTarget.size() + 1 + PackageFileName.size() >= PathBuffer::kSize)
    return common::HRESULT_FROM_WIN32(win::ERROR_FILENAME_EXCED_RANGE);
  if (!DownloadTarget.empty() &&
      win::SHPathPrepareForWriteW(nullptr, nullptr, DownloadTarget.c_str(), win::SHPPFW_ASKDIRCREATE) < 0)
    return common::HRESULT_FROM_WIN32(win::ERROR_REQUEST_ABORTED);

  PathBuffer target(DownloadTarget);
  if (!win::PathAppendW(target.data(), PackageFileName.c_str()))
    return common::HRESULT_FROM_WIN32(win::ERROR_FILENAME_EXCED_RANGE);
  DownloadTarget = target.str();
  return 0;
}

}  // namespace setup
