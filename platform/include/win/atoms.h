// The global atom table: reference-counted names shared by every process of
// the user, compared without regard to case.
#pragma once

#include "win/errors.h"
#include "win/types.h"

namespace win {

/// Adds a reference to `name` (creating it with count 1); returns its atom,
/// a value in 0xC000..0xFFFF, or 0 on failure: a name that is empty or longer
/// than 255 characters gives ERROR_INVALID_PARAMETER.  "#nnn" names an
/// integer atom (1..0xBFFF), which is returned as it is.
ATOM GlobalAddAtomW(LPCWSTR name);

/// The atom of `name` without changing its count; 0 with
/// ERROR_FILE_NOT_FOUND when there is none.
ATOM GlobalFindAtomW(LPCWSTR name);

/// Drops one reference; at 0 the atom is gone.  Returns 0 on success, the
/// atom itself (with ERROR_INVALID_HANDLE) when it does not exist.
ATOM GlobalDeleteAtom(ATOM atom);

/// Copies the atom's name into `buffer` (cut to size-1 characters); returns
/// the length copied, 0 when there is no such atom.
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, INT size);

}  // namespace win
