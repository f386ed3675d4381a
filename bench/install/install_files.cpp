// The file work of an installation, driven straight from the package's
// Directory, Component, File and Media tables: what the benchmark times
// until the engine's own InstallFiles can be run instead.
#include <cstdlib>
#include <map>
#include <string>

#include "cabinet/cabinet.h"
#include "common/text.h"
#include "drives/folders.h"
#include "files/safe_path.h"
#include "files/transaction.h"

#include <libmsi.h>

namespace bench_install {
namespace {

using Row = std::vector<std::string>;

std::vector<Row> Select(LibmsiDatabase* database, const char* sql, int columns) {
  std::vector<Row> rows;
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(database, sql, &error);
  if (!query || !libmsi_query_execute(query, nullptr, &error)) return rows;
  while (LibmsiRecord* record = libmsi_query_fetch(query, nullptr)) {
    Row row;
    for (int i = 1; i <= columns; ++i) {
      gchar* text = libmsi_record_get_string(record, i);
      row.push_back(text ? text : "");
      g_free(text);
    }
    rows.push_back(std::move(row));
    g_object_unref(record);
  }
  g_object_unref(query);
  return rows;
}

// Target folders of the Directory table, resolved onto the drive.
struct Folders {
  std::map<std::string, std::pair<std::string, std::string>> rows;  // id -> parent, DefaultDir
  std::map<std::string, std::string> resolved;

  std::string Resolve(const std::string& id) {
    if (auto it = resolved.find(id); it != resolved.end()) return it->second;
    std::string path = winhost::drives::StandardFolderPath(common::FromUtf8(id), true);
    if (path.empty()) {
      const auto& [parent, default_dir] = rows[id];
      const std::string base = parent.empty() ? winhost::drives::DriveRoot() : Resolve(parent);
      std::u16string name(common::FromUtf8(default_dir.substr(0, default_dir.find(':'))));
      name = std::u16string(winhost::files::PickName(name, true));
      path = name == u"." ? base : winhost::files::JoinUnder(base, name).value_or("");
    }
    return resolved[id] = path;
  }
};

}  // namespace

int InstallFilesOfPackage(const std::string& package, const std::string& root) {
  setenv("WINHOST_ROOT", root.c_str(), 1);
  GError* error = nullptr;
  LibmsiDatabase* database = libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
  if (!database) return 3;
  Folders folders;
  for (const Row& row : Select(database, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`", 3))
    folders.rows[row[0]] = {row[1], row[2]};
  std::map<std::string, std::string> component_folder;
  for (const Row& row : Select(database, "SELECT `Component`, `Directory_` FROM `Component`", 2))
    component_folder[row[0]] = folders.Resolve(row[1]);
  std::map<std::string, std::string> targets;  // file key -> host path
  for (const Row& row : Select(database, "SELECT `File`, `Component_`, `FileName` FROM `File`", 3))
    targets[row[0]] = winhost::files::JoinUnder(component_folder[row[1]],
                                                winhost::files::PickName(common::FromUtf8(row[2]), true))
                          .value_or("");
  const std::vector<Row> media = Select(database, "SELECT `Cabinet` FROM `Media`", 1);
  if (media.empty()) return 4;

  winhost::files::FileResult failure;
  auto transaction = winhost::files::InstallTransaction::Begin(&failure);
  if (!transaction) return 5;
  std::vector<winhost::cabinet::Extracted> extracted;
  std::size_t next = 0;
  const auto result = winhost::cabinet::ExtractMembers(
      winhost::cabinet::CabinetSource::FromDatabase(database, media[0][0]), transaction->StagingFolder(),
      [&](const winhost::cabinet::Member& member) {
        return targets.count(member.name) ? winhost::cabinet::Decision{winhost::cabinet::Decision::Extract,
                                                                       std::to_string(next++)}
                                          : winhost::cabinet::Decision{};
      },
      &extracted);
  if (!result) return 6;
  for (const auto& file : extracted)
    if (!transaction->PlaceFile(file.path, targets[file.member.name])) return 7;
  if (!transaction->Commit()) return 8;
  g_object_unref(database);
  return extracted.size() == targets.size() ? 0 : 9;
}

}  // namespace bench_install
