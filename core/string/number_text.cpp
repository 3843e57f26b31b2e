#include "core/string/number_text.h"

#include <cstdlib>

namespace {
// Made once and never freed: threads may convert until the process ends.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}
}  // namespace

namespace NumberText {
double ToDouble(const char* text, char** end) {
    const locale_t c = CLocale();
    return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

float ToFloat(const char* text, char** end) {
    const locale_t c = CLocale();
    return c ? strtof_l(text, end, c) : std::strtof(text, end);
}
}  // namespace NumberText

CCNumericScope::CCNumericScope() {
    if (const locale_t c = CLocale()) m_previous = uselocale(c);
}

CCNumericScope::~CCNumericScope() {
    if (m_previous) uselocale(m_previous);
}
