// A file of the machine's state (products, registry keys): sections of
// name/value entries in a small text format, read whole and replaced
// whole.  Writes go to a new file that is flushed and renamed over the old
// one, under an exclusive lock on a lock file beside it, so a crash never
// leaves half a file and two processes writing at once lose nothing.  A
// file that does not parse is set aside (renamed *.corrupt-<time>) and
// reported on standard error; it is never silently emptied.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "win/types.h"

namespace winhost::registry {

struct Section {
  std::vector<std::string> header;  ///< the fields of the "[...]" line
  std::vector<std::pair<std::string, std::string>> entries;
};

/// The file's contents in the text format, and back.  Parse returns false
/// for anything that is not exactly what Serialize writes.
std::string Serialize(const std::vector<Section>& sections);
bool Parse(const std::string& text, std::vector<Section>* sections);

class StateFile {
 public:
  /// `path` is a host path; its folder is created when needed.
  explicit StateFile(std::string path);

  /// The sections under a shared lock; a missing file has none.  A corrupt
  /// file is set aside and reads as empty; the result is then
  /// ERROR_BAD_CONFIGURATION (the sections are still usable).
  win::UINT Read(std::vector<Section>* sections) const;

  /// Read, change and write back under an exclusive lock.  `change` returns
  /// ERROR_SUCCESS to have its sections written, anything else to leave the
  /// file alone (and that code is returned).
  win::UINT Update(const std::function<win::UINT(std::vector<Section>&)>& change) const;

  const std::string& Path() const { return path_; }

 private:
  win::UINT Load(std::vector<Section>* sections) const;
  win::UINT Store(const std::vector<Section>& sections) const;

  std::string path_;
};

}  // namespace winhost::registry
