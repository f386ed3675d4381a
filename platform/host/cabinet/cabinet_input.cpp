// Reaching a cabinet's bytes: g_file_read for a file, the _Streams table of
// the package for an embedded one.  Both streams are seekable and read on
// demand, so a large cabinet is never held in memory.
#include "cabinet/cabinet_input.h"

#include <libmsi.h>

#include "msi/trial_open.h"

namespace winhost::cabinet {
namespace {

// Drops one leading '#', so "#Data1.cab" and "Data1.cab" name the same stream.
std::string StreamName(const std::string& media_name) {
  return !media_name.empty() && media_name[0] == '#' ? media_name.substr(1) : media_name;
}

CabinetResult Failure(win::DWORD code, const std::string& message) { return {code, message}; }

// A package named by path is opened by libmsi only once the trial open has
// passed it, like every other database of this process, and only while it
// is still the file that was tried.
LibmsiDatabase* OpenTriedPackage(const std::string& package, GError** failure) {
  // A missing file is reported as not found, which FailureFrom turns into ERROR_FILE_NOT_FOUND,
  // rather than as damaged.
  if (!msi::IdentityOf(package)) {
    g_set_error(failure, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the package is not there");
    return nullptr;
  }
  msi::FileIdentity tried;
  if (msi::SurvivesTrialOpen(package, msi::OpenMode::ReadOnly, &tried)) {
    LibmsiDatabase* database = libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, failure);
    // The file's identity is compared with the one the trial open recorded, and if the path was
    // replaced in between, the opened database is dropped; a null database returns as is, with
    // libmsi's error in failure.
    if (!database || msi::IdentityOf(package) == tried) return database;
    g_object_unref(database);
  }
  // Reached when the trial open refused the file or its identity changed; neither case sets an
  // error, so one is set here.
  if (!*failure)
    g_set_error(failure, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "the package is damaged");
  return nullptr;
}

}  // namespace

CabinetSource CabinetSource::FromFile(std::string path) {
  CabinetSource source;
  source.file = std::move(path);
  return source;
}

CabinetSource CabinetSource::FromPackage(std::string package, std::string stream) {
  CabinetSource source;
  source.package = std::move(package);
  source.stream = std::move(stream);
  return source;
}

CabinetSource CabinetSource::FromDatabase(LibmsiDatabase* database, std::string stream) {
  CabinetSource source;
  source.database = database;
  source.stream = std::move(stream);
  return source;
}

std::string CabinetSource::Describe() const {
  if (!file.empty()) return "'" + file + "'";
  // An open database has no path, so it reads e.g. "'Data1.cab' in 'the package'".
  return "'" + StreamName(stream) + "' in '" + (package.empty() ? std::string("the package") : package) + "'";
}

CabinetResult FailureFrom(const GError* error, const std::string& what, const CabinetSource& source) {
  win::DWORD code = win::ERROR_INVALID_DATA;
  // Only G_IO_ERROR codes are mapped; anything else, a null error included, stays
  // ERROR_INVALID_DATA.
  if (error && error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_CANCELLED) code = win::ERROR_INSTALL_USEREXIT;
    else if (error->code == G_IO_ERROR_NOT_FOUND) code = win::ERROR_FILE_NOT_FOUND;
    else if (error->code == G_IO_ERROR_PERMISSION_DENIED) code = win::ERROR_ACCESS_DENIED;
    else if (error->code == G_IO_ERROR_NO_SPACE) code = win::ERROR_DISK_FULL;
  }
  return Failure(code, what + " " + source.Describe() + ": " + (error ? error->message : "unknown error"));
}

std::unique_ptr<CabinetInput> CabinetInput::Open(const CabinetSource& source, CabinetResult* error) {
  std::unique_ptr<CabinetInput> input(new CabinetInput);
  // On failure the unique_ptr frees the half-loaded input, and its destructor releases whatever
  // Load had already set.
  if (!input->Load(source, error)) return nullptr;
  return input;
}

bool CabinetInput::Load(const CabinetSource& source, CabinetResult* error) {
  GError* failure = nullptr;
  if (!source.file.empty()) {
    GFile* file = g_file_new_for_path(source.file.c_str());
    stream_ = G_INPUT_STREAM(g_file_read(file, nullptr, &failure));
    g_object_unref(file);
  } else {
    LibmsiDatabase* database = source.database;
    if (!database) {
      database = OpenTriedPackage(source.package, &failure);
      // Only a database opened here goes into database_ and is released by the destructor; a
      // caller's database stays the caller's.
      database_ = database;
    }
    if (database) {
      LibmsiQuery* query =
          libmsi_query_new(database, "SELECT `Data` FROM `_Streams` WHERE `Name` = ?", &failure);
      // query_ and record_ are kept because the stream is taken from the fetched row and is still
      // read after Load returns.
      query_ = query;
      LibmsiRecord* name = libmsi_record_new(1);
      libmsi_record_set_string(name, 1, StreamName(source.stream).c_str());
      // The stream name is bound as a query parameter instead of being spliced into the SQL text.
      if (query && libmsi_query_execute(query, name, &failure)) {
        LibmsiRecord* row = libmsi_query_fetch(query, &failure);
        record_ = row;
        if (row) stream_ = libmsi_record_get_stream(row, 1);
      }
      g_object_unref(name);
    }
  }
  // A query that runs but fetches no row sets no error, which gives "is not there" with
  // ERROR_FILE_NOT_FOUND.
  if (!stream_) {
    *error = failure ? FailureFrom(failure, "Cannot open the cabinet", source)
                     : Failure(win::ERROR_FILE_NOT_FOUND, "The cabinet " + source.Describe() + " is not there");
    // Errors outside G_IO_ERROR, such as libmsi's own, become ERROR_FILE_NOT_FOUND instead of
    // FailureFrom's ERROR_INVALID_DATA.
    if (failure && failure->domain != G_IO_ERROR) error->code = win::ERROR_FILE_NOT_FOUND;
    g_clear_error(&failure);
    return false;
  }
  cabinet_ = gcab_cabinet_new();
  // A stream that libgcab cannot read as a cabinet fails here, with the code FailureFrom picks.
  if (!gcab_cabinet_load(cabinet_, stream_, nullptr, &failure)) {
    *error = FailureFrom(failure, "Cannot read the cabinet", source);
    g_clear_error(&failure);
    return false;
  }
  return true;
}

CabinetInput::~CabinetInput() {
  // Released in reverse order of acquisition, the cabinet before its stream and the stream before
  // the row, query and database it came from; g_clear_object skips those never set.
  g_clear_object(&cabinet_);
  g_clear_object(&stream_);
  g_clear_object(&record_);
  g_clear_object(&query_);
  g_clear_object(&database_);
}

}  // namespace winhost::cabinet
