// Listing and extracting the members of a cabinet.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <utility>

#include "cabinet/cabinet_input.h"
#include "cabinet/freed_memory.h"
#include "cabinet/write_behind.h"

namespace winhost::cabinet {
namespace {

// Members up to this size are decompressed into memory and written by the
// writer thread; a cabinet with a larger one is extracted straight to files.
constexpr std::uint64_t kLargestMemberInMemory = 4u << 20;
constexpr std::size_t kWriteQueueLimit = 8u << 20;
// A member's buffer grows in powers of two, so one may take twice its size;
// the queue and the members being decompressed fit in what is kept.
constexpr std::size_t kLargestBuffer = 2 * kLargestMemberInMemory;
constexpr std::size_t kKeptFreeMemory = 2 * kWriteQueueLimit + 2 * kLargestBuffer;

Member MemberOf(GCabFile* file) {
  return {gcab_file_get_name(file), gcab_file_get_size(file), gcab_file_get_attributes(file)};
}

// A name that libgcab joins to the folder must stay one component in it.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// State shared with libgcab's per-file callback, which runs just before
// each member is extracted.
struct ExtractRun {
  const std::string& folder;
  const std::function<Decision(const Member&)>& decide;
  const CabinetSource& source;
  std::vector<Extracted> extracted;
  GCancellable* cancellable;
  CabinetResult refused;
  bool cancelled = false;
  WriteBehind* writer = nullptr;  // set when members are decompressed into memory
  GCabFile* in_memory = nullptr;  // the member decompressed last, not yet handed to the writer
};

bool FitsInMemory(GCabCabinet* cabinet) {
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
  bool fits = true;
  for (guint i = 0; i < folders->len && fits; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = files; item && fits; item = item->next)
      fits = gcab_file_get_size(GCAB_FILE(item->data)) <= kLargestMemberInMemory;
    g_slist_free(files);
  }
  return fits;
}

void Refuse(ExtractRun* run, CabinetResult why) {
  if (run->refused) run->refused = std::move(why);
  g_cancellable_cancel(run->cancellable);
}

// Gives the member libgcab decompressed last to the writer, and takes it
// from libgcab so that memory holds no more than the writer's queue.
void HandOverLastMember(ExtractRun* run) {
  GCabFile* file = std::exchange(run->in_memory, nullptr);
  if (!file || !run->refused) return;
  GBytes* bytes = gcab_file_get_bytes(file);
  const Extracted& target = run->extracted.back();
  if (!bytes || g_bytes_get_size(bytes) != target.member.size) {
    Refuse(run, {win::ERROR_INVALID_DATA,
                 "The cabinet " + run->source.Describe() + " is truncated: '" + target.member.name + "' is incomplete"});
    return;
  }
  run->writer->Write(target, bytes);
  GBytes* nothing = g_bytes_new_static("", 0);
  gcab_file_set_bytes(file, nothing);
  g_bytes_unref(nothing);
}

gboolean DecideMember(GCabFile* file, gpointer data) {
  auto* run = static_cast<ExtractRun*>(data);
  if (run->writer) HandOverLastMember(run);
  if (!run->refused || run->cancelled) return FALSE;  // nothing more is asked once it stops
  if (run->writer && run->writer->Failed()) {
    // The writer drops everything after its failure: decompressing the
    // rest would only delay the result (a cancel among them).
    g_cancellable_cancel(run->cancellable);
    return FALSE;
  }
  const Member member = MemberOf(file);
  Decision decision = run->decide(member);
  if (decision.action == Decision::Extract && !IsPlainName(decision.name)) {
    run->refused = {win::ERROR_INVALID_NAME, "Refused to extract '" + member.name + "' as '" + decision.name + "'"};
    decision.action = Decision::Cancel;
  }
  if (decision.action == Decision::Cancel) {
    run->cancelled = true;
    g_cancellable_cancel(run->cancellable);
    return FALSE;
  }
  if (decision.action == Decision::Skip) return FALSE;
  gcab_file_set_extract_name(file, decision.name.c_str());
  run->extracted.push_back({member, run->folder + "/" + decision.name});
  if (run->writer) run->in_memory = file;
  return TRUE;
}

// libgcab stops at a bad checksum or a short block, but a file whose data
// simply ends early must not pass for a whole one either.
CabinetResult CheckLengths(const std::vector<Extracted>& extracted, const CabinetSource& source) {
  for (const Extracted& file : extracted) {
    struct stat info{};
    if (stat(file.path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) != file.member.size)
      return {win::ERROR_INVALID_DATA,
              "The cabinet " + source.Describe() + " is truncated: '" + file.member.name + "' is incomplete"};
  }
  return {};
}

// Those already taken are gone from the folder: unlink finds nothing there.
void RemoveAll(const std::vector<Extracted>& extracted) {
  for (const Extracted& file : extracted) unlink(file.path.c_str());
}

CabinetResult TakeEach(const std::vector<Extracted>& extracted, const TakeMember& take) {
  if (!take) return {};
  for (const Extracted& file : extracted)
    if (CabinetResult taken = take(file); !taken) return taken;
  return {};
}

}  // namespace

CabinetResult ListMembers(const CabinetSource& source, std::vector<Member>* members) {
  CabinetResult result;
  auto input = CabinetInput::Open(source, &result);
  if (!input) return result;
  members->clear();
  GPtrArray* folders = gcab_cabinet_get_folders(input->cabinet());
  for (guint i = 0; i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = files; item; item = item->next) members->push_back(MemberOf(GCAB_FILE(item->data)));
    g_slist_free(files);
  }
  return result;
}

CabinetResult ExtractMembers(const CabinetSource& source, const std::string& folder,
                             const std::function<Decision(const Member&)>& decide,
                             std::vector<Extracted>* extracted, const TakeMember& take) {
  extracted->clear();
  CabinetResult result;
  auto input = CabinetInput::Open(source, &result);
  if (!input) return result;
  ExtractRun run{folder, decide, source, {}, g_cancellable_new(), {}};
  std::unique_ptr<WriteBehind> writer;
  try {
    if (FitsInMemory(input->cabinet())) {
      KeepFreedMemoryForReuse(kLargestBuffer, kKeptFreeMemory);
      writer = std::make_unique<WriteBehind>(kWriteQueueLimit, take);
    }
  } catch (const std::system_error&) {
    writer.reset();  // no thread to be had: straight to files
  }
  run.writer = writer.get();
  // Without a folder libgcab decompresses each member into memory.
  GFile* target = writer ? nullptr : g_file_new_for_path(folder.c_str());
  GError* failure = nullptr;
  const gboolean done = gcab_cabinet_extract(input->cabinet(), target, &DecideMember, nullptr,
                                             &run, run.cancellable, &failure);
  if (target) g_object_unref(target);
  if (writer && done) HandOverLastMember(&run);
  const CabinetResult written = writer ? writer->Finish() : CabinetResult{};
  g_object_unref(run.cancellable);
  if (!run.refused) result = run.refused;
  else if (!written) result = written;
  // A cancel at the last member ends the extraction with nothing left to
  // interrupt, so it is told apart here rather than by libgcab.
  else if (run.cancelled) result = {win::ERROR_INSTALL_USEREXIT, "Extraction from the cabinet " + source.Describe() + " was cancelled"};
  else if (!done) result = FailureFrom(failure, "Cannot extract from the cabinet", source);
  else if (!writer) result = CheckLengths(run.extracted, source);
  // Straight to files, the members are whole only now.
  if (result && !writer) result = TakeEach(run.extracted, take);
  g_clear_error(&failure);
  if (!result) {
    RemoveAll(run.extracted);
    return result;
  }
  *extracted = std::move(run.extracted);
  return result;
}

}  // namespace winhost::cabinet
