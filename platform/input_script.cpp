/*
 * Reads timed key and guitar events from text, one per line as time, kind, value and 0 or 1. Load
 * reads the whole file and passes it to Parse, which cuts each line into words and checks every
 * field before storing an entry. Entries keep the order of the text, with times that never
 * decrease. The first wrong line ends the parse with a message giving its number, and no entries
 * are returned.
 */
#include "platform/input_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace InputScript {
namespace {
std::string_view NextWord(std::string_view& line) {
    size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    size_t e = b;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    const std::string_view word = line.substr(b, e - b);
    line.remove_prefix(e);
    return word;
}

bool ReadUnsigned(std::string_view word, u32 max, u32& out) {
    u32 v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // from_chars stops at the first foreign character, so end must be the word's end: 12x is
    // refused, as is 256 when max is 255.
    if (ec != std::errc() || end != word.data() + word.size() || word.empty() || v > max) return false;
    out = v;
    return true;
}

bool ReadSeconds(std::string_view word, f64& out) {
    f64 v = 0.0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::fixed);
    // The fixed format reads no exponent: 1e3 stops at the e and is refused. from_chars does
    // accept inf and nan, hence isfinite.
    if (ec != std::errc() || end != word.data() + word.size() || word.empty() || !std::isfinite(v) || v < 0.0)
        return false;
    out = v;
    return true;
}
}  // namespace

bool Parse(std::string_view text, std::vector<SEntry>& result, std::string& error) {
    result.clear();
    // Collected apart and moved to result at the end, so an error after good lines still leaves
    // result empty.
    std::vector<SEntry> out;
    u32 number = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Blank and comment lines count too, so the number matches the line a text editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(number) + ": ";
        std::string_view rest = line;
        const std::string_view first = NextWord(rest);
        if (first.empty() || first[0] == '#') continue;
        SEntry e;
        if (!ReadSeconds(first, e.time)) {
            error = where + "the time is not a number of seconds";
            return false;
        }
        const std::string_view kind = NextWord(rest);
        u32 max = 0;
        if (kind == "key") {
            e.kind = EKind::kKey;
            max = 255;
        } else if (kind == "guitar") {
            e.kind = EKind::kGuitar;
            max = 63;
        } else {
            error = where + "expected \"key\" or \"guitar\"";
            return false;
        }
        u32 flag = 0;
        if (!ReadUnsigned(NextWord(rest), max, e.value)) {
            error = where + (e.kind == EKind::kKey ? "the key is not a usage from 0 to 255"
                                                   : "the lanes are not a mask from 0 to 63");
            return false;
        }
        if (!ReadUnsigned(NextWord(rest), 1, flag)) {
            error = where + "the last value is not 0 or 1";
            return false;
        }
        e.on = flag != 0;
        // A # after the fourth value is a further word and is refused too; comments need a line of
        // their own.
        if (!NextWord(rest).empty()) {
            error = where + "more than four values";
            return false;
        }
        // Equal times pass, so several events can fall on one moment.
        if (!out.empty() && e.time < out.back().time) {
            error = where + "the time goes back";
            return false;
        }
        out.push_back(e);
    }
    result = std::move(out);
    return true;
}

bool Load(const char* path, std::vector<SEntry>& out, std::string& error) {
    // Close-on-exec: a script read from a pipe may stay open a long time.
    std::FILE* f = path ? std::fopen(path, "rbe") : nullptr;
    std::string text;
    bool read = f != nullptr;
    if (f) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        // A read that fails part-way (or a folder, which opens) is no script.
        read = !std::ferror(f);
        std::fclose(f);
    }
    if (!read) {
        error = std::string("cannot read ") + (path ? path : "(no file)");
        return false;
    }
    return Parse(text, out, error);
}

u16 GuitarButtons(u32 laneMask) {
    static const u16 kLaneBits[6] = {0x0002, 0x0004, 0x0008, 0x0001, 0x0010, 0x0020};
    u16 w = 0;
    // Mask 9 has bits 0 and 3 set and gives 0x0002 | 0x0001 = 0x0003. Mask bits above 5 are
    // ignored.
    for (u32 i = 0; i < 6; ++i)
        if (laneMask & (1u << i)) w |= kLaneBits[i];
    return w;
}
}  // namespace InputScript
