// The atom table file: "<atom> <count> <name as UTF-16 hex>" per line.  Every
// operation takes the station's lock file, reads the table, changes it and
// replaces the file with a complete new one, so a reader never sees half a
// table and a crashed writer leaves the old one.
#include "atoms/atom_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "atoms/station.h"
#include "common/text.h"

namespace winhost {
namespace {

// Holds the lock for its whole lifetime: constructing one locks and loads, destroying one unlocks,
// so each operation below reads, changes and saves inside one critical section.
class LockedTable {
 public:
  LockedTable() {
    const std::string folder = StationFolder();
    // With no folder, lock_fd_ stays -1, usable() is false and every operation returns kNoStore.
    if (folder.empty()) return;
    path_ = folder + "/atoms";
    // The lock sits on a separate file because Save replaces the table file by rename, and a lock
    // on the table itself would be on an inode that the next save swaps out.
    lock_fd_ = open((folder + "/atoms.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) return;
    // A signal that interrupts the wait only retries; any other error gives up and leaves the
    // table unusable.
    while (flock(lock_fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(lock_fd_);
        lock_fd_ = -1;
        return;
      }
    }
    Load();
  }
  ~LockedTable() {
    if (lock_fd_ >= 0) close(lock_fd_);  // releases the lock
  }
  LockedTable(const LockedTable&) = delete;
  LockedTable& operator=(const LockedTable&) = delete;

  bool usable() const { return lock_fd_ >= 0; }
  std::vector<AtomEntry>& entries() { return entries_; }

  // Writing "<path>.new" and renaming it over the table means readers see either the old file or
  // the new one, whole; a failed flush leaves the old table in place.
  bool Save() const {
    const std::string temp = path_ + ".new";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      for (const auto& e : entries_) out << e.atom << ' ' << e.count << ' ' << Hex(e.name) << '\n';
      if (!out.flush()) return false;
    }
    return std::rename(temp.c_str(), path_.c_str()) == 0;
  }

 private:
  // Four lowercase hex digits per UTF-16 unit, e.g. u"Ab" becomes "00410062"; unit holds the four
  // digits and the terminator.
  static std::string Hex(std::u16string_view name) {
    std::string text;
    char unit[5];
    for (const char16_t c : name) {
      std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
      text += unit;
    }
    return text;
  }
  static bool FromHex(const std::string& text, std::u16string& name) {
    // The length must be a whole number of units and at most kMaxAtomName of them, that is at most
    // 1020 hex characters.
    if (text.size() % 4 != 0 || text.size() / 4 > kMaxAtomName) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
      unsigned value = 0;
      if (std::sscanf(text.c_str() + i, "%4x", &value) != 1) return false;
      name.push_back(static_cast<char16_t>(value));
    }
    return true;
  }

  void Load() {
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      unsigned atom = 0;
      unsigned long count = 0;
      std::string hex;
      AtomEntry entry;
      // A damaged line is skipped rather than failing the whole table.
      if (!(fields >> atom >> count >> hex) || atom < kFirstStringAtom || atom > 0xFFFF || count == 0) continue;
      // Empty names are dropped too, so every loaded entry has a name, a count of at least 1 and
      // an atom from kFirstStringAtom to 0xFFFF; a missing file just gives an empty table.
      if (!FromHex(hex, entry.name) || entry.name.empty()) continue;
      entry.atom = static_cast<win::ATOM>(atom);
      entry.count = static_cast<win::DWORD>(count);
      entries_.push_back(std::move(entry));
    }
  }

  std::string path_;
  int lock_fd_ = -1;
  std::vector<AtomEntry> entries_;
};

// A linear search in which the first entry that common::EqualsNoCase matches wins.
AtomEntry* ByName(std::vector<AtomEntry>& entries, std::u16string_view name) {
  for (auto& e : entries)
    if (common::EqualsNoCase(e.name, name)) return &e;
  return nullptr;
}

std::vector<AtomEntry>::iterator ByAtom(std::vector<AtomEntry>& entries, win::ATOM atom) {
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->atom == atom) return it;
  return entries.end();
}

/// The lowest free atom value, 0 when all are taken.
win::ATOM FreeAtom(const std::vector<AtomEntry>& entries) {
  // One flag per string atom value, 0x10000 - 0xC000 = 16384 of them, indexed from
  // kFirstStringAtom, which every entry is at or above.
  std::vector<bool> taken(0x10000 - kFirstStringAtom, false);
  for (const auto& e : entries) taken[e.atom - kFirstStringAtom] = true;
  // The first unset flag gives the atom: with 0xC000 and 0xC001 in use the result is 0xC002, and a
  // deleted atom's value is handed out again.
  for (std::size_t i = 0; i < taken.size(); ++i)
    if (!taken[i]) return static_cast<win::ATOM>(kFirstStringAtom + i);
  return 0;
}

}  // namespace

AtomResult AddAtomReference(std::u16string_view name, win::ATOM& atom) {
  LockedTable table;
  if (!table.usable()) return AtomResult::kNoStore;
  auto& entries = table.entries();
  if (AtomEntry* found = ByName(entries, name)) {
    // The count stops at the DWORD maximum rather than wrapping to 0.
    if (found->count < 0xFFFFFFFFu) ++found->count;
    atom = found->atom;
  } else {
    atom = FreeAtom(entries);
    if (atom == 0) return AtomResult::kTableFull;
    entries.push_back({atom, 1, std::u16string(name)});
  }
  // Other processes see the new count only after a completed save.
  return table.Save() ? AtomResult::kOk : AtomResult::kNoStore;
}

AtomResult FindAtom(std::u16string_view name, win::ATOM& atom) {
  LockedTable table;
  if (!table.usable()) return AtomResult::kNoStore;
  // Finding changes nothing, so nothing is saved.
  const AtomEntry* found = ByName(table.entries(), name);
  if (!found) return AtomResult::kNotFound;
  atom = found->atom;
  return AtomResult::kOk;
}

AtomResult DeleteAtomReference(win::ATOM atom) {
  LockedTable table;
  if (!table.usable()) return AtomResult::kNoStore;
  auto& entries = table.entries();
  const auto it = ByAtom(entries, atom);
  if (it == entries.end()) return AtomResult::kNotFound;
  // Stored counts are at least 1, so the decrement never wraps; reaching 0 removes the entry and
  // frees its value for FreeAtom.
  if (--it->count == 0) entries.erase(it);
  return table.Save() ? AtomResult::kOk : AtomResult::kNoStore;
}

AtomResult AtomName(win::ATOM atom, std::u16string& name) {
  LockedTable table;
  if (!table.usable()) return AtomResult::kNoStore;
  auto& entries = table.entries();
  const auto it = ByAtom(entries, atom);
  if (it == entries.end()) return AtomResult::kNotFound;
  name = it->name;
  return AtomResult::kOk;
}

std::vector<AtomEntry> ListAtoms() {
  LockedTable table;
  // An unusable table has no entries, so a missing store yields an empty list rather than an
  // error.
  std::vector<AtomEntry> entries = std::move(table.entries());
  std::sort(entries.begin(), entries.end(), [](const AtomEntry& a, const AtomEntry& b) { return a.atom < b.atom; });
  return entries;
}

}  // namespace winhost
