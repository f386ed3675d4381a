// CMsiPackage: construction, destruction, the package's identity (Open) and
// the installed product's information (QueryInstalledProduct).  Holds no
// OS code.
#include "package/msi_package.h"

#include "package/operation_handles.h"
#include "package/package_paths.h"
#include "package/script_engine_check.h"
#include "win/kernel.h"
#include "win/msi.h"

namespace package_detail {

// MsiRecordGetStringW sets `size` to the text's length without its terminator on success, so the
// string is built from exactly that many characters; a value of 260 characters or more fails the
// read rather than being cut short.
std::optional<std::u16string> ReadRecordText(win::MSIHANDLE record, win::UINT field) {
  char16_t buffer[kValueBuffer] = u"";
  win::DWORD size = kValueBuffer;
  if (win::MsiRecordGetStringW(record, field, buffer, &size) != win::ERROR_SUCCESS) return std::nullopt;
  return std::u16string(buffer, size);
}

}  // namespace package_detail

namespace {

using package_detail::kValueBuffer;
using package_detail::OperationHandles;

constexpr char16_t kProductCodeQuery[] = u"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'";
constexpr win::UINT kPackageCodeProperty = 9;  // the summary's revision number

// Each step fills a handle owned by the caller's OperationHandles, so the database stays open for
// ReadPackageCode afterwards. The chain stops at the first failure, including when no Property row
// is found, and every handle opened so far is closed by that object's destructor.
std::optional<std::u16string> ReadProductCode(const std::u16string& path, OperationHandles& handles) {
  if (win::MsiOpenDatabaseW(path.c_str(), win::MSIDBOPEN_READONLY, &handles.database) != win::ERROR_SUCCESS ||
      win::MsiDatabaseOpenViewW(handles.database, kProductCodeQuery, &handles.view) != win::ERROR_SUCCESS ||
      win::MsiViewExecute(handles.view, 0) != win::ERROR_SUCCESS ||
      win::MsiViewFetch(handles.view, &handles.record) != win::ERROR_SUCCESS)
    return std::nullopt;
  return package_detail::ReadRecordText(handles.record, 1);
}

// A package without summary information simply has no package code.
std::u16string ReadPackageCode(OperationHandles& handles) {
  try {
    if (win::MsiGetSummaryInformationW(handles.database, nullptr, 0, &handles.summary) != win::ERROR_SUCCESS)
      return {};
    char16_t buffer[kValueBuffer] = u"";
    win::DWORD size = kValueBuffer;
    win::UINT type = 0;
    win::INT integer = 0;
    win::FILETIME time{};
    // Only a string-typed value is accepted. Any other type, or a failed read, gives an empty
    // package code rather than an error.
    if (win::MsiSummaryInfoGetPropertyW(handles.summary, kPackageCodeProperty, &type, &integer, &time, buffer, &size) !=
            win::ERROR_SUCCESS ||
        type != win::VT_LPSTR)
      return {};
    return std::u16string(buffer, size);
  } catch (...) {
    return {};
  }
}

// One MsiGetProductInfoW read into a fresh 260-character buffer; nullopt
// when the read fails.
std::optional<std::u16string> ProductInfo(const std::u16string& product_code, const char16_t* name) {
  char16_t buffer[kValueBuffer] = u"";
  win::DWORD size = kValueBuffer;
  if (win::MsiGetProductInfoW(product_code.c_str(), name, buffer, &size) != win::ERROR_SUCCESS) return std::nullopt;
  return std::u16string(buffer, size);
}

// GetLongPathNameW returns 0 on failure, such as a missing file, and returns the needed size, at
// least 260, when the buffer is too small. Either way the given path is returned unchanged.
std::u16string LongFormOr(const std::u16string& path) {
  char16_t buffer[kValueBuffer] = u"";
  const win::DWORD length = win::GetLongPathNameW(path.c_str(), buffer, kValueBuffer);
  return length > 0 && length < kValueBuffer ? std::u16string(buffer, length) : path;
}

}  // namespace

bool IsProductPresent(win::INT install_state) {
  return install_state == win::INSTALLSTATE_ADVERTISED || install_state == win::INSTALLSTATE_LOCAL ||
         install_state == win::INSTALLSTATE_DEFAULT;
}

CMsiPackage::CMsiPackage(const char16_t* package_path)
    : PackagePath(package_path ? package_path : u""), UILevel(win::INSTALLUILEVEL_FULL), PerMachine(false) {
  if (!PackagePath.empty()) Open();
  // Runs whether or not a path was given and whether or not Open succeeded.
  CheckScriptEngineRegistration();
}

CMsiPackage::~CMsiPackage() { win::MsiCloseAllHandles(); }

win::INT CMsiPackage::Open(const char16_t* package_path) {
  // Clearing first means a failed Open leaves both codes empty. A null argument keeps the stored
  // path.
  ProductCode.clear();
  PackageCode.clear();
  if (package_path) PackagePath = package_path;
  if (PackagePath.empty()) return win::INSTALLSTATE_INVALIDARG;
  OperationHandles handles;
  const auto product_code = ReadProductCode(PackagePath, handles);
  // An empty ProductCode value counts as no ProductCode, so the product state is never queried for
  // an empty code.
  if (!product_code || product_code->empty()) return win::INSTALLSTATE_UNKNOWN;
  ProductCode = *product_code;
  PackageCode = ReadPackageCode(handles);
  return win::MsiQueryProductStateW(ProductCode.c_str());
}

bool CMsiPackage::QueryInstalledProduct() {
  InstalledPackageCode.clear();
  InstalledVersion.clear();
  InstalledProductName.clear();
  SourcePackagePath.clear();
  InstallLocation.clear();
  PerMachine = false;
  // The Installed* fields are cleared first, so a false result always leaves them empty. With no
  // ProductCode yet, Open re-reads it from the stored path.
  const win::INT state = ProductCode.empty() ? Open() : win::MsiQueryProductStateW(ProductCode.c_str());
  if (!IsProductPresent(state)) return false;

  struct Read {
    const char16_t* name;
    std::u16string* field;
  };
  std::u16string package_name;
  const Read reads[] = {{u"PackageCode", &InstalledPackageCode}, {u"Version", &InstalledVersion},
                        {u"ProductName", &InstalledProductName}, {u"InstallLocation", &InstallLocation},
                        {u"InstallSource", &SourcePackagePath},  {u"PackageName", &package_name}};
  // Each read is independent. A failed one leaves its field empty; a missing PackageName, for
  // example, makes the Join below return InstallSource alone.
  for (const Read& read : reads)
    if (auto value = ProductInfo(ProductCode, read.name)) *read.field = std::move(*value);

  // Joining "C:\Src\" with "p.msi" gives "C:\Src\p.msi". When that file cannot be found, the
  // joined text is kept as it is.
  SourcePackagePath = LongFormOr(package_paths::Join(SourcePackagePath, package_name));
  const auto assignment = ProductInfo(ProductCode, u"AssignmentType");
  // Only the exact text "1" marks a per-machine install. Any other value, or a failed read, gives
  // false.
  PerMachine = assignment && *assignment == u"1";
  return true;
}
