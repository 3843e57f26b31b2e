/*
 * Rewrites the letters of a string to upper case where they stand, and walks text as tokens split
 * at delimiter bytes. The case mapping just supplies rules to the shared walk, which steps two
 * bytes per matched pair, so a rule must keep its letter two bytes long.
 */
#include "core/string/text_utils.h"

#include "core/string/string.h"
#include "core/string/utf8_case.h"

void MakeUpperUtf8(CString& s) {
    Utf8Case::Map(
        reinterpret_cast<u8*>(s.m_pszBuffer), s.m_uLength, [](u8 c) { return c >= 'a' && c <= 'z' ? u8(c - 0x20) : c; },
        [](u8& c, u8& d) {
            if (c == 0xC3) {
                if (d < 0xA0 || d > 0xBF || d == 0xB7) return true;  // the division sign stays
                // The capital of this letter lies under another lead byte: C3 BF becomes C5 B8.
                if (d == 0xBF) {
                    c = 0xC5;
                    d = 0xB8;
                } else {
                    d = u8(d - 0x20);
                }
            } else if (c == 0xC5 && d == 0x93) {
                d = 0x92;
            } else if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {
                d = u8(d - 0x20);
            } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {
                c = 0xD0;
                d = u8(d + 0x20);
            } else if (c == 0xD1 && d >= 0x90 && d <= 0x9F) {
                c = 0xD0;
                d = u8(d - 0x10);
            } else {
                return false;
            }
            return true;
        });
}

bool CStringTokenizer::IsDelimiter(char c) const {
    // Without delimiters the whole text is one token.
    if (!m_pDelimiters) return false;
    for (const char* d = m_pDelimiters; *d; ++d)
        if (*d == c) return true;
    return false;
}

// Runs of delimiters yield no empty tokens: "a,,b" split at "," gives "a", "b", then false.
bool CStringTokenizer::Next() {
    while (m_uPosition < m_uTextLength && IsDelimiter(m_pText[m_uPosition])) ++m_uPosition;
    m_uTokenStart = m_uPosition;
    m_uTokenLength = 0;
    while (m_uPosition < m_uTextLength && !IsDelimiter(m_pText[m_uPosition])) {
        ++m_uPosition;
        ++m_uTokenLength;
    }
    return m_uTokenLength > 0;
}
