// The file work of an installation: the package's tables read, its folders
// resolved onto the drive, InstallFiles and CreateFolders under an install
// transaction, then commit.  What the benchmark times until the engine runs
// these actions itself in `winhost install`.
#include <cstdlib>
#include <string>

#include "drives/folders.h"
#include "files/file_actions.h"
#include "msi/database.h"

namespace bench_install {

int InstallFilesOfPackage(const std::string& package, const std::string& root) {
  setenv("WINHOST_ROOT", root.c_str(), 1);
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::ReadOnly, &error);
  if (!database) return 3;
  std::string failure;
  auto tables = winhost::files::ReadPackageTables(*database, &failure);
  if (!tables) return 4;
  winhost::files::FileActionContext context;
  context.package = package;
  context.source_folder = package.substr(0, package.rfind('/'));
  context.tables = tables.get();
  context.folders = winhost::files::ResolveTargetFolders(
      tables->directories, winhost::drives::DriveRoot(),
      [](std::u16string_view id) { return winhost::drives::StandardFolderPath(id, true); }, true);
  for (const auto& component : tables->components)
    context.components[component.id] = winhost::files::ComponentAction::Install;
  winhost::files::FileResult begun;
  auto transaction = winhost::files::InstallTransaction::Begin(&begun);
  if (!transaction) return 5;
  if (!InstallFiles(context, *transaction) || !CreateFolders(context, *transaction)) return 6;
  return transaction->Commit() ? 0 : 7;
}

}  // namespace bench_install
