#pragma once
// Upper-casing applied to names composed from data before they are hashed,
// and a splitter of text into tokens at delimiter characters.
#include "core/base/types.h"

class CString;

// Upper-cases ASCII, Latin-1 and Cyrillic letters in place (UTF-8); the length
// never changes.
void MakeUpperUtf8(CString& s);

// The text need not be terminated: its length bounds every step.
class CStringTokenizer {
public:
    CStringTokenizer(const char* text, u32 length, const char* delimiters)
        : m_uTextLength(text ? length : 0), m_pText(text), m_pDelimiters(delimiters) {}

    // True when a token was found; TokenStart/TokenLength then describe it.
    bool Next();
    u32 TokenStart() const { return m_uTokenStart; }
    u32 TokenLength() const { return m_uTokenLength; }
    const char* Token() const { return m_pText + m_uTokenStart; }

private:
    bool IsDelimiter(char c) const;

    u32 m_uPosition = 0;
    u32 m_uTokenStart = 0;
    u32 m_uTokenLength = 0;
    u32 m_uTextLength;
    const char* m_pText;
    const char* m_pDelimiters;
};
