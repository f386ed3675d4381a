// The global atom table on the host: one small file per window station,
// read and rewritten under an exclusive lock so that processes adding and
// deleting at once never lose an update.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace winhost {

struct AtomEntry {
  win::ATOM atom = 0;
  win::DWORD count = 0;
  std::u16string name;
};

constexpr std::size_t kMaxAtomName = 255;
constexpr win::ATOM kFirstStringAtom = 0xC000;

enum class AtomResult { kOk, kNotFound, kTableFull, kNoStore };

/// Adds one reference to `name` (created with count 1 when missing).
AtomResult AddAtomReference(std::u16string_view name, win::ATOM& atom);
/// The atom of `name`, without changing its count.
AtomResult FindAtom(std::u16string_view name, win::ATOM& atom);
/// Drops one reference; the entry goes at 0.
AtomResult DeleteAtomReference(win::ATOM atom);
/// The name of an atom.
AtomResult AtomName(win::ATOM atom, std::u16string& name);
/// Every atom with its count, in atom order.
std::vector<AtomEntry> ListAtoms();

}  // namespace winhost
