// Cabinets of a package, read through libgcab as a stream: from a file
// beside the package or from a stream embedded in it, extracting only the
// files asked for, with every data block's checksum and every file's length
// checked, in memory that does not grow with the cabinet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win/types.h"

typedef struct _LibmsiDatabase LibmsiDatabase;

namespace winhost::cabinet {

struct [[nodiscard]] CabinetResult {
  win::DWORD code = 0;  ///< 0, or a Win32 code (13 for corrupt or truncated data)
  std::string message;  ///< what failed, naming the cabinet
  explicit operator bool() const { return code == 0; }
};

/// Where a cabinet's bytes are: a .cab file, or a stream of a package (the
/// Media table's "#name"; the '#' may be given or not).
struct CabinetSource {
  std::string file;                    ///< a cabinet file, or
  LibmsiDatabase* database = nullptr;  ///< an open package (not owned), or
  std::string package;                 ///< a package file to open read-only,
  std::string stream;                  ///< with the stream in it
  static CabinetSource FromFile(std::string path);
  static CabinetSource FromPackage(std::string package, std::string stream);
  static CabinetSource FromDatabase(LibmsiDatabase* database, std::string stream);
  /// How messages name the cabinet.
  std::string Describe() const;
};

struct Member {
  std::string name;  ///< the name in the cabinet (the File table's key)
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
};

/// The files of a cabinet, in cabinet order.
CabinetResult ListMembers(const CabinetSource& source, std::vector<Member>* members);

/// What to do with one member, asked just before it is extracted.
struct Decision {
  enum Action { Skip, Extract, Cancel } action = Skip;
  std::string name;  ///< for Extract: one path component inside the folder
};

struct Extracted {
  Member member;
  std::string path;  ///< where it was written
};

/// Takes an extracted member as soon as its file is complete and its length
/// checked: in cabinet order, one at a time, possibly on a thread of the
/// extraction's own while `decide` runs for later members.  The file is then
/// the taker's to move.  A failure stops the extraction with that result.
using TakeMember = std::function<CabinetResult(const Extracted&)>;

/// Extracts the members that `decide` chooses into `folder` (which must
/// exist) under the names it gives, handing each to `take` when one is
/// given.  On success `extracted` lists them in cabinet order; on any
/// failure (corrupt or truncated data, a bad name, a write error, a failure
/// of `take`, Cancel: 1602) the files of this call still in `folder` are
/// removed again.
CabinetResult ExtractMembers(const CabinetSource& source, const std::string& folder,
                             const std::function<Decision(const Member&)>& decide,
                             std::vector<Extracted>* extracted, const TakeMember& take = {});

}  // namespace winhost::cabinet
