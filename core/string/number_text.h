#pragma once
// Numbers in data files, settings and wire formats are written with a full
// stop whatever locale the process runs under: a host or library that calls
// setlocale(LC_ALL, "") for a user whose decimal mark is a comma must not
// make "1.5" read as 1, nor a written 1.5 come out as "1,5".
#include <locale.h>

#include <cfloat>
#include <cmath>

namespace NumberText {
// strtod and strtof in the C locale: same rules, same end pointer.
double ToDouble(const char* text, char** end = nullptr);
float ToFloat(const char* text, char** end = nullptr);
// atof in the C locale.
inline double AtoF(const char* text) { return ToDouble(text, nullptr); }
// Whether a float holds the number as a finite value: false for NaN, the
// infinities and magnitudes past the largest float.
inline bool FitsFloat(double v) { return std::fabs(v) <= FLT_MAX; }
}  // namespace NumberText

// For its lifetime the C library's printf and scanf families on this thread
// read and write numbers in the C locale.
class CCNumericScope {
public:
    CCNumericScope();
    ~CCNumericScope();
    CCNumericScope(const CCNumericScope&) = delete;
    CCNumericScope& operator=(const CCNumericScope&) = delete;

private:
    locale_t m_previous = nullptr;
};
