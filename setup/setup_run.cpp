// The run controller's life, its initialisation and the product configuration
// from resources.  Holds no OS code.
#include "setup/setup_run.h"

#include "common/hresult.h"
#include "common/text.h"
#include "package/msi_package.h"
#include "setup/resource_ids.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace setup {

namespace {

/// The whole of an optional RT_RCDATA resource of the executable as wide
/// text (ANSI code page, no terminator expected); none when it is missing,
/// cannot be loaded or is empty.
std::optional<std::u16string> ReadAnsiResource(win::WORD id) {
  const win::HRSRC found = win::FindResourceW(nullptr, win::MAKEINTRESOURCEW(id), win::RT_RCDATA);
  if (!found) return std::nullopt;
  const win::HGLOBAL loaded = win::LoadResource(nullptr, found);
  if (!loaded) return std::nullopt;
  const win::DWORD size = win::SizeofResource(nullptr, found);
  const auto* bytes = static_cast<const char*>(win::LockResource(loaded));
  if (!bytes || size == 0) return std::nullopt;

  const auto byte_count = static_cast<win::INT>(size);
  const win::INT length = win::MultiByteToWideChar(win::CP_ACP, 0, bytes, byte_count, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  win::MultiByteToWideChar(win::CP_ACP, 0, bytes, byte_count, text.data(), length);
  return text;
}

}  // namespace

CSetupRun* CurrentSetupRun = nullptr;

CSetupRun::~CSetupRun() = default;

win::HRESULT CSetupRun::Initialize() {
  ConfigureProduct();
  Title = FormatResourceString(IDS_TITLE, {ProductName});

  Flags = ParseCommandLine();
  win::HRESULT hr = common::HRESULT_FROM_WIN32(win::GetLastError());
  if ((Flags & SETUP_SHOW_USAGE) != 0 || hr < 0) {
    // A request for help or a bad command line: the usage box says it all.
    ShowUsage(nullptr);
    return hr;
  }
  if (IsSetupRunning()) {
    hr = common::HRESULT_FROM_WIN32(win::ERROR_INSTALL_ALREADY_RUNNING);
    ReportError(hr, false);
  }
  return hr;
}

void CSetupRun::ConfigureProduct() {
  if (auto name = ReadAnsiResource(IDR_PRODUCT_NAME)) ProductName = std::move(*name);
  if (auto location = ReadAnsiResource(IDR_DOWNLOAD_LOCATION)) {
    const std::size_t slash = location->rfind(u'/');
    if (slash == std::u16string::npos) {
      PackageFileName = *location;
      DownloadPath.clear();
    } else {
      PackageFileName = location->substr(slash + 1);
      DownloadPath = location->substr(0, slash + 1);
    }
  }
}

win::HRESULT CSetupRun::PrepareSource(CMsiPackage& package, const std::u16string& file_name,
                                      const std::u16string& package_path) {
  return package.PrepareSource(file_name, package_path, (Flags & SETUP_KEEP_DOWNLOAD) != 0);
}

win::HRESULT CSetupRun::CacheSource(CMsiPackage& package, const std::u16string& file_name) {
  return package.CacheSourceInSetupFolder(file_name, (Flags & SETUP_KEEP_DOWNLOAD) != 0);
}

const std::vector<std::u16string>& CSetupRun::Arguments() {
  if (!arguments_) arguments_ = ProcessArguments();
  return *arguments_;
}

std::vector<std::u16string> ProcessArguments() {
  std::vector<std::u16string> words;
  win::INT count = 0;
  win::LPWSTR* argv = win::CommandLineToArgvW(win::GetCommandLineW(), &count);
  if (!argv) return words;
  for (win::INT i = 0; i < count; ++i) words.emplace_back(common::View(argv[i]));
  win::LocalFree(argv);
  return words;
}

}  // namespace setup
