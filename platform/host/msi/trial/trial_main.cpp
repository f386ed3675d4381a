// winhost-msi-trial read PATH | edit PATH SCRATCH: reads everything of the
// database at PATH that libwinhost would read (every table and stream, the
// summary information) and, to edit, writes it out once into SCRATCH (which
// the caller removes).  Exit 0 when all of it completed, 3 when libmsi refuses the file;
// a crash shows as a signal to the parent.
#include <libmsi.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

template <typename T>
struct Owned {
  T* object;
  explicit Owned(T* object) : object(object) {}
  ~Owned() {
    if (object) g_object_unref(object);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* get() const { return object; }
  explicit operator bool() const { return object != nullptr; }
};

void ReadRow(LibmsiRecord* row) {
  const unsigned count = libmsi_record_get_field_count(row);
  for (unsigned i = 1; i <= count; ++i) {
    g_free(libmsi_record_get_string(row, i));
    libmsi_record_get_int(row, i);
    Owned<GInputStream> stream(libmsi_record_get_stream(row, i));
    if (!stream) continue;
    static guint8 chunk[1 << 16];
    while (g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr) > 0) {
    }
  }
}

void ReadTable(LibmsiDatabase* database, const std::string& table) {
  if (table.find('`') != std::string::npos) return;
  Owned<LibmsiQuery> query(libmsi_query_new(database, ("SELECT * FROM `" + table + "`").c_str(), nullptr));
  if (!query || !libmsi_query_execute(query.get(), nullptr, nullptr)) return;
  while (LibmsiRecord* fetched = libmsi_query_fetch(query.get(), nullptr)) {
    Owned<LibmsiRecord> row(fetched);
    ReadRow(row.get());
  }
  libmsi_query_close(query.get(), nullptr);
}

void ReadEveryTable(LibmsiDatabase* database) {
  Owned<LibmsiQuery> tables(libmsi_query_new(database, "SELECT `Name` FROM `_Tables`", nullptr));
  if (tables && libmsi_query_execute(tables.get(), nullptr, nullptr)) {
    while (LibmsiRecord* fetched = libmsi_query_fetch(tables.get(), nullptr)) {
      Owned<LibmsiRecord> row(fetched);
      gchar* name = libmsi_record_get_string(row.get(), 1);
      const std::string table = name ? name : "";
      g_free(name);
      ReadTable(database, table);
    }
  }
  // The column definitions that changes to tables consult, and the streams.
  ReadTable(database, "_Columns");
  ReadTable(database, "_Streams");
}

// libmsi's warnings about the fields read with every getter say nothing
// that the exit code does not; formatting thousands of them costs time.
GLogWriterOutput Quiet(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

void ReadSummary(LibmsiDatabase* database) {
  Owned<LibmsiSummaryInfo> summary(libmsi_summary_info_new(database, 0, nullptr));
  if (!summary) return;
  for (int id = 0; id < 20; ++id) {
    const auto property = static_cast<LibmsiProperty>(id);
    libmsi_summary_info_get_property_type(summary.get(), property, nullptr);
    libmsi_summary_info_get_string(summary.get(), property, nullptr);
    libmsi_summary_info_get_int(summary.get(), property, nullptr);
    libmsi_summary_info_get_filetime(summary.get(), property, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool edit = argc == 4 && std::strcmp(argv[1], "edit") == 0;
  if (!edit && !(argc == 3 && std::strcmp(argv[1], "read") == 0)) return 2;
  g_log_set_writer_func(&Quiet, nullptr, nullptr);
  const std::string scratch = edit ? argv[3] : "";
  Owned<LibmsiDatabase> database(libmsi_database_new(argv[2], edit ? LIBMSI_DB_FLAGS_TRANSACT : LIBMSI_DB_FLAGS_READONLY,
                                                     edit ? scratch.c_str() : nullptr, nullptr));
  if (!database) return 3;
  ReadEveryTable(database.get());
  ReadSummary(database.get());
  if (edit) {
    libmsi_database_commit(database.get(), nullptr);
    unlink(scratch.c_str());
  }
  return 0;
}
