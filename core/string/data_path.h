#pragma once
// Data paths: lower-case, forward slashes, one leading slash, resolved in place
// against the bundle directory (reading, when the entry exists there) or the
// documents directory (writing, or reading what the bundle lacks).
#include "core/string/string.h"

constexpr u32 kMaxDataPath = 260;  // terminator included

// Normalises the path: lower-cased, backslashes become slashes, one leading
// slash, runs of slashes collapsed, "." components dropped and "name/.."
// pairs folded.
// Returns false, leaving the path empty, when the path would climb out of its
// directory with "..", when the needed directory is not set, or when the joined
// path would not fit: callers then open nothing. A path for reading that exists
// in neither directory is resolved into the documents directory, where the
// caller's open fails. tooLong, when given, tells whether a refusal was for
// a joined path that would not fit (a bundle path too long to read from is
// refused unless the documents directory has the entry).
bool ResolveDataPath(CFixedString<kMaxDataPath>& path, bool writable, bool* tooLong = nullptr);

// Steps 1 and 2 of the above alone: false, leaving the path empty, for a path
// that climbs out or does not fit.
bool NormaliseDataPath(CFixedString<kMaxDataPath>& path);

// A data path for reading joined to its folder: path's part from `from` on is
// in data-path form. When it names nothing and holds letters beyond ASCII,
// each such component is looked for among its folder's entries, folded as a
// data path folds (the staging lower-cases ASCII letters only, so a shipped
// name may keep Latin-1 or Cyrillic capitals). True when path names an
// entry, then spelled as on the disk.
bool FindFoldedEntry(CFixedString<kMaxDataPath>& path, u32 from);
