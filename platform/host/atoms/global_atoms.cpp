// GlobalAddAtomW and friends over the host's shared atom table.  Integer
// atoms ("#123") live in no table, as on the platform.
#include <string>

#include "atoms/atom_table.h"
#include "common/text.h"
#include "win/atoms.h"
#include "win/errors.h"

namespace {

using winhost::AtomResult;

// The largest integer atom; values from kFirstStringAtom (0xC000) up are string atoms.
constexpr win::ATOM kMaxIntegerAtom = 0xBFFF;

enum class NameKind { kInvalid, kInteger, kString };

/// What a name is: "#" and decimal digits make an integer atom.
NameKind Classify(const char16_t* name, win::ATOM& integer) {
  const std::u16string_view text = common::View(name);
  // Names longer than kMaxAtomName (255) units are rejected before any parsing.
  if (!name || text.empty() || text.size() > winhost::kMaxAtomName) return NameKind::kInvalid;
  // A name not starting with '#', or "#" alone, is an ordinary string atom.
  if (text[0] != u'#' || text.size() == 1) return NameKind::kString;
  unsigned long value = 0;
  for (const char16_t c : text.substr(1)) {
    // Any non-digit makes the whole name a string, e.g. "#12a".
    if (c < u'0' || c > u'9') return NameKind::kString;
    value = value * 10 + (c - u'0');
    // The check after each digit stops a long run of digits before it can overflow: "#49152"
    // (0xC000) is invalid, while "#007" gives 7.
    if (value > kMaxIntegerAtom) return NameKind::kInvalid;
  }
  // "#0" is invalid because atom 0 signals failure.
  if (value == 0) return NameKind::kInvalid;
  integer = static_cast<win::ATOM>(value);
  return NameKind::kInteger;
}

// Sets the last error for a table failure and returns 0 so callers can return it directly;
// kNoStore falls to ERROR_ACCESS_DENIED.
win::ATOM Failed(AtomResult result) {
  switch (result) {
    case AtomResult::kNotFound: win::SetLastError(win::ERROR_FILE_NOT_FOUND); break;
    case AtomResult::kTableFull: win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY); break;
    default: win::SetLastError(win::ERROR_ACCESS_DENIED); break;
  }
  return 0;
}

}  // namespace

namespace win {

ATOM GlobalAddAtomW(LPCWSTR name) {
  ATOM atom = 0;
  switch (Classify(name, atom)) {
    case NameKind::kInvalid: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    // Integer atoms return their value without touching the table.
    case NameKind::kInteger: return atom;
    case NameKind::kString: break;
  }
  const AtomResult result = winhost::AddAtomReference(common::View(name), atom);
  return result == AtomResult::kOk ? atom : Failed(result);
}

ATOM GlobalFindAtomW(LPCWSTR name) {
  ATOM atom = 0;
  switch (Classify(name, atom)) {
    case NameKind::kInvalid: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    case NameKind::kInteger: return atom;
    case NameKind::kString: break;
  }
  const AtomResult result = winhost::FindAtom(common::View(name), atom);
  return result == AtomResult::kOk ? atom : Failed(result);
}

ATOM GlobalDeleteAtom(ATOM atom) {
  // A return of 0 means success; integer atoms, and 0 itself, have no reference to release.
  if (atom < winhost::kFirstStringAtom) return 0;  // integer atoms have no count
  if (winhost::DeleteAtomReference(atom) == AtomResult::kOk) return 0;
  SetLastError(ERROR_INVALID_HANDLE);
  // On failure the atom itself comes back, with ERROR_INVALID_HANDLE.
  return atom;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, INT size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name;
  if (atom == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (atom < winhost::kFirstStringAtom) {
    // An integer atom's name is rebuilt as "#" and its decimal value, e.g. 123 gives "#123".
    name = u"#" + common::ToDecimal(atom);
  } else if (winhost::AtomName(atom, name) != AtomResult::kOk) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<UINT>(common::CopyTo(buffer, static_cast<std::size_t>(size), name));
}

}  // namespace win
