#pragma once
// The two 260-character strings that differ from the plain one only in how
// they are built: file paths with forward slashes, and numbered names.
#include "core/string/string.h"

class CPathString : public CFixedString<260> {
public:
    CPathString() = default;
    explicit CPathString(const char* text) : CFixedString<260>(text) { Slashes(); }
    explicit CPathString(const CString& text) : CFixedString<260>(text) { Slashes(); }

private:
    // Only the characters kept after the cut are converted.
    void Slashes() {
        char* p = Buffer();
        for (u32 i = 0; i < Length(); ++i)
            if (p[i] == '\\') p[i] = '/';
    }
};

class CNumberedName : public CFixedString<260> {
public:
    CNumberedName(i32 number, const char* name) { Format("%03d_%s", number, name ? name : ""); }
};
