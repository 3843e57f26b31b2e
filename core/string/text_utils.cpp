#include "core/string/text_utils.h"

#include "core/string/string.h"

void MakeUpperUtf8(CString& s) {
    u8* b = reinterpret_cast<u8*>(s.m_pszBuffer);
    const u32 n = s.m_uLength;
    u32 i = 0;
    while (i < n) {
        u8 c = b[i];
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z') b[i] = u8(c - 0x20);
            ++i;
            continue;
        }
        if (i + 1 < n) {
            u8 d = b[i + 1];
            bool pair = true;
            if (c == 0xC3) {
                if (d >= 0xA0 && d <= 0xBF && d != 0xB7) {
                    if (d == 0xBF) {
                        b[i] = 0xC5;
                        b[i + 1] = 0xB8;
                    } else {
                        b[i + 1] = u8(d - 0x20);
                    }
                }
            } else if (c == 0xC5 && d == 0x93) {
                b[i + 1] = 0x92;
            } else if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {
                b[i + 1] = u8(d - 0x20);
            } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {
                b[i] = 0xD0;
                b[i + 1] = u8(d + 0x20);
            } else if (c == 0xD1 && d >= 0x90 && d <= 0x9F) {
                b[i] = 0xD0;
                b[i + 1] = u8(d - 0x10);
            } else {
                pair = false;
            }
            if (pair) {
                i += 2;
                continue;
            }
        }
        i += c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
}

bool CStringTokenizer::IsDelimiter(char c) const {
    if (!m_pDelimiters) return false;
    for (const char* d = m_pDelimiters; *d; ++d)
        if (*d == c) return true;
    return false;
}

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
