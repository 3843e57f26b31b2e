#pragma once
// Texts the option classes build for their ActionScript objects: the class
// to create, a string-table text, and a translation with values put in.
#include "core/base/types.h"
#include "core/string/string.h"

namespace OptionText {
// The class name when it is given and not empty, else the fallback.
const char* ClassOr(const char* className, const char* fallback);
// The text of a string-table key in the game's language (the loaded string
// tables without a game); the key itself without a text.
const char* Translate(const char* key);
// The translation with its conversions filled by hand, never used as a
// printf format: each "%s", "%d", "%i" or "%u" (flags and width are
// skipped) takes the next of the given texts, "%%" becomes "%", and any
// other sequence, or a conversion past the last text, stays as written.
// Cut to out's capacity.
void Place(CString& out, const char* translation, const char* const* args, u32 count);
}  // namespace OptionText
