// ACTION=ADMIN: an uncompressed image of the package at TARGETDIR, from
// which later installations can run; nothing is registered.
#include "common/text.h"
#include "files/file_actions.h"
#include "files/safe_path.h"
#include "msi/database.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

// The text after the last '/', or the whole path when it has none, because npos + 1 wraps to 0.
// For example, "/media/setup.msi" gives "setup.msi".
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The package's copy says that its files now lie beside it, uncompressed.
ActionOutcome MarkAsImage(const std::string& copy, int word_count) {
  win::UINT error = 0;
  // Transact mode keeps every change pending until Commit. A failed SetSummary therefore leaves
  // the copy as it was.
  auto database = msi::Database::Open(copy, msi::OpenMode::Transact, &error);
  if (!database) return {win::ERROR_INSTALL_FAILURE, "Cannot open the image's package " + copy};
  msi::SummaryValue words;
  words.type = win::VT_I4;
  // Summary property 15 is the word count. This clears the compressed-source bit, sets the
  // administrative-image bit and keeps every other bit as the package had it.
  words.integer = (word_count & ~kCompressedSource) | kAdministrativeImage;
  error = database->SetSummary(15, words);
  // Commit runs only when SetSummary succeeded. A failure of either step gives the same message.
  if (!error) error = database->Commit();
  if (error) return {win::ERROR_INSTALL_FAILURE, "Cannot write the image's package " + copy};
  return {};
}

}  // namespace

ActionOutcome LayOutAdministrativeImage(const FileActionContext& context, const std::string& target,
                                        InstallTransaction& transaction) {
  FileActionContext image = context;
  // Source folders are resolved under `target` with long names, so each file's target is its
  // source path below the image root.
  image.folders = ResolveSourceFolders(context.tables->directories, target, true);
  // Without a reinstall mode, PlanInstallFiles applies no reinstall rules and plans every file.
  image.reinstall.reset();
  image.long_names = true;
  image.components.clear();
  // Marking every Component row Install makes InstallFiles write each File row, whatever costing
  // decided.
  for (const ComponentRow& row : context.tables->components) image.components[row.id] = ComponentAction::Install;
  ActionOutcome outcome = InstallFiles(image, transaction);
  if (!outcome) return outcome;

  const std::string staged = transaction.NewStagingPath();
  // The package is copied to a staging path and marked there first. The image's package is placed
  // in `target` only once it is complete.
  FileResult copied = CopyRegularFile(context.package, staged);
  if (!copied) return {win::ERROR_INSTALL_FAILURE, copied.message};
  if (!(outcome = MarkAsImage(staged, context.tables->word_count))) return outcome;
  const FileResult placed = transaction.PlaceFile(staged, target + "/" + FileNameOf(context.package));
  return placed ? ActionOutcome{} : ActionOutcome{win::ERROR_INSTALL_FAILURE, placed.message};
}

}  // namespace winhost::files
