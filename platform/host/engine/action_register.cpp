// RegisterProduct and PublishProduct: the installed product entered in the
// machine's product registry, with a copy of its package kept under the
// Installer folder, both under the installation's transaction so that a
// failed installation leaves neither behind.
#include "engine/action_register.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/action_publish.h"
#include "engine/reinstall_mode.h"
#include "engine/session.h"
#include "files/transaction.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "registry/products.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

namespace property = registry::product_property;

win::UINT Fail(Session& session, const std::string& message) {
  session.Log().Line(common::FromUtf8(message));
  return win::ERROR_INSTALL_FAILURE;
}

// The folder the package was opened from, with its separator, and its name.
std::pair<std::u16string, std::u16string> SourceOf(const std::u16string& package_path) {
  const std::size_t cut = package_path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return {std::u16string(), package_path};
  return {package_path.substr(0, cut + 1), package_path.substr(cut + 1)};
}

// A name no other product's cached package has.
std::string NewCachedPackagePath() {
  std::random_device random;
  const std::string folder = MachineRoot() + "/drive_c/windows/Installer";
  std::string path;
  do {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.msi", static_cast<unsigned>(random()));
    path = folder + "/" + name;
  } while (::access(path.c_str(), F_OK) == 0);
  return path;
}

// The cached package of an earlier registration of the product in this
// scope, when it is still there; empty otherwise.
std::u16string ExistingCache(const std::optional<registry::Product>& existing) {
  if (!existing) return {};
  const std::u16string cached = existing->Property(property::kLocalPackage);
  if (cached.empty()) return {};
  return ::access(HostPath(cached).c_str(), R_OK) == 0 ? cached : std::u16string();
}

// A reinstall keeps the cached package unless REINSTALLMODE has v; another
// package of the product (a different package code) always replaces it, so
// that the cache is the package the registration describes.
bool Recaches(const Session& session, const registry::Product& existing, const ReinstallRequest& request) {
  if (!common::EqualsNoCase(existing.Property(property::kPackageCode), session.Pkg().Database()->Summary(9).text))
    return true;
  return request.reinstalling && request.mode.recache;
}

// The cached package of the product in this installation's scope (empty
// when there is none), and whether the registration copies the package
// there (or to a new name) afresh.
struct CacheDecision {
  std::u16string existing;
  bool copy = true;
};

CacheDecision DecideCache(const Session& session, const ReinstallRequest& request) {
  auto product = registry::FindVisibleProduct(session.Property(u"ProductCode"));
  if (product && product->user != RegistrationUser(session)) product.reset();
  CacheDecision decision;
  decision.existing = ExistingCache(product);
  decision.copy = decision.existing.empty() || Recaches(session, *product, request);
  return decision;
}

bool RegistersProduct(const Session& session) {
  return !session.Pkg()
              .Select("SELECT `Action` FROM `InstallExecuteSequence` WHERE `Action` = 'RegisterProduct' OR "
                      "`Action` = 'PublishProduct'")
              .empty();
}

// "YYYYMMDD", the form the product's install date is asked for in.
std::u16string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];  // room for any int the compiler cannot rule out
  std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return common::FromUtf8(text);
}

registry::Product Describe(Session& session, std::u16string local_package) {
  registry::Product product;
  product.product_code = session.Property(u"ProductCode");
  product.user = RegistrationUser(session);
  const auto [folder, name] = SourceOf(session.Run().package_path);
  product.SetProperty(property::kPackageCode, session.Pkg().Database()->Summary(9).text);
  product.SetProperty(property::kVersionString, session.Property(u"ProductVersion"));
  product.SetProperty(property::kProductName, session.Property(u"ProductName"));
  product.SetProperty(property::kInstallLocation, session.Property(u"ARPINSTALLLOCATION"));
  product.SetProperty(property::kInstallSource, folder);
  product.SetProperty(property::kPackageName, name);
  product.SetProperty(property::kAssignmentType, product.user.empty() ? u"1" : u"0");
  product.SetProperty(property::kLocalPackage, std::move(local_package));
  product.SetProperty(property::kLanguage, session.Property(u"ProductLanguage"));
  product.SetProperty(property::kPublisher, session.Property(u"Manufacturer"));
  product.SetProperty(property::kUpgradeCode, session.Property(u"UpgradeCode"));
  product.SetProperty(property::kInstallDate, Today());
  if (!folder.empty()) product.sources.push_back(folder);
  return product;
}

// The removal's side: the registration and the cached package go, both
// put back if the removal rolls back.  A second call finds nothing to do.
win::UINT UnregisterProduct(Session& session) {
  const std::u16string code = session.Property(u"ProductCode");
  const auto product = registry::FindVisibleProduct(code);
  if (!product || product->user != RegistrationUser(session)) return win::ERROR_SUCCESS;
  std::string error;
  files::InstallTransaction* transaction = ChangesOf(session, &error);
  if (!transaction) return Fail(session, error);
  if (const std::u16string cached = product->Property(property::kLocalPackage); !cached.empty())
    if (const files::FileResult removed = transaction->RemoveFile(HostPath(cached)); !removed)
      return Fail(session, removed.message);
  if (const files::FileResult kept = transaction->PreserveFile(registry::ProductsFilePath()); !kept)
    return Fail(session, kept.message);
  if (const win::UINT result = registry::UnregisterProduct(code, product->user);
      result != win::ERROR_SUCCESS && result != win::ERROR_UNKNOWN_PRODUCT)
    return Fail(session, "The product could not be unregistered (error " + std::to_string(result) + ").");
  session.Log().EngineLine(session.Side(), u"Product " + code + u" unregistered.");
  return win::ERROR_SUCCESS;
}

}  // namespace

win::UINT CheckInstalledVersion(const Package& package, const PropertyAssignments& command_line,
                                std::u16string* message) {
  // A real installer refuses a mode it does not know before it starts.
  if (std::u16string invalid = CheckReinstallMode(package, command_line); !invalid.empty()) {
    *message = std::move(invalid);
    return win::ERROR_INSTALL_FAILURE;
  }
  for (const auto& [name, value] : command_line)
    if (name == u"REINSTALL" && !value.empty()) return win::ERROR_SUCCESS;
  const auto row = package.SelectOne("SELECT `Value` FROM `Property` WHERE `Property` = ?", u"ProductCode");
  if (!row) return win::ERROR_SUCCESS;
  const auto installed = registry::FindVisibleProduct(row->Text(1));
  if (!installed) return win::ERROR_SUCCESS;
  const std::u16string package_code = package.Database()->Summary(9).text;
  if (common::EqualsNoCase(installed->Property(property::kPackageCode), package_code)) return win::ERROR_SUCCESS;
  *message = u"Another version of this product is already installed, so this version cannot be installed.  "
             u"Remove the installed version first.";
  return win::ERROR_PRODUCT_VERSION;
}

bool RegistrationCopiesPackage(const Session& session) {
  if (RemovesProduct(session) || session.product_registered || !RegistersProduct(session)) return false;
  std::string error;
  const auto request = ReinstallRequestOf(session, &error);
  return request && DecideCache(session, *request).copy;
}

win::UINT RegisterProductAction(Session& session) {
  if (RemovesProduct(session)) return UnregisterProduct(session);
  // RegisterProduct and PublishProduct both lead here: the first does the work.
  if (session.product_registered) return win::ERROR_SUCCESS;
  const std::u16string code = session.Property(u"ProductCode");
  if (!registry::IsProductCode(code)) return Fail(session, "The package's ProductCode is not a product code.");
  std::string error;
  const auto request = ReinstallRequestOf(session, &error);
  if (!request) return Fail(session, error);
  files::InstallTransaction* transaction = ChangesOf(session, &error);
  if (!transaction) return Fail(session, error);

  const CacheDecision cache = DecideCache(session, *request);
  std::u16string cached = cache.existing;
  if (cache.copy) {
    // A fresh copy in place of the old one, which the transaction keeps
    // until the installation has succeeded.
    const std::string target = cached.empty() ? NewCachedPackagePath() : HostPath(cached);
    if (const files::FileResult copied = transaction->CopyFileIn(session.Pkg().HostPath(), target); !copied)
      return Fail(session, copied.message);
    cached = WidePath(target);
  }
  if (const files::FileResult kept = transaction->PreserveFile(registry::ProductsFilePath()); !kept)
    return Fail(session, kept.message);
  if (const win::UINT result = registry::RegisterProduct(Describe(session, cached)); result != win::ERROR_SUCCESS)
    return Fail(session, "The product could not be registered (error " + std::to_string(result) + ").");
  session.product_registered = true;
  session.Log().EngineLine(session.Side(), u"Product " + code + u" registered; package cached as " + cached);
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
