/*
 * Turns chart source text into the big-endian chart file, and a converted chart back into source
 * text. Parsing goes line by line: a line is split into a keyword and fields, a record parser
 * reads those through CFields, checks them against the records stored so far and appends one more.
 * A field that no parser read fails its line, so misspelt names do not pass unnoticed. Writing
 * places the event texts first, because events store offsets to them, then the header and tables,
 * and the checksum last because it covers nearly all the rest.
 */
#include "game/chart/xmk_source.h"

#include "game/chart/xmk_file.h"
#include "core/string/number_text.h"

#include <zlib.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <optional>

using namespace Xmk;

namespace {

// The key is a view into the source text and lives only as long as that text; the value is a copy
// because escapes can make it differ from what was typed.
struct SField {
    std::string_view key;
    std::string value;  // unquoted, escapes resolved
    bool quoted = false;
};

// An empty keyword marks a blank or comment-only line, which ParseXmkSource passes over.
struct SLine {
    std::string_view keyword;
    std::vector<SField> fields;
};

// Counting '\r' as a space lets files with CRLF line ends parse: the '\r' left before each '\n' is
// skipped.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits one line into its keyword and key=value fields.
bool Tokenise(std::string_view line, SLine& out, std::string& why) {
    size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && IsSpace(line[i])) ++i;
    };
    skip();
    if (i >= line.size() || line[i] == '#')
        return true;
    size_t start = i;
    while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') ++i;
    // A '#' ends the keyword even without a space before it, so "event#x" is the keyword "event"
    // and a comment.
    out.keyword = line.substr(start, i - start);
    for (;;) {
        skip();
        if (i >= line.size() || line[i] == '#')
            return true;
        start = i;
        while (i < line.size() && line[i] != '=' && !IsSpace(line[i]) && line[i] != '#') ++i;
        // The key must touch its '='. In "tick = 5" the key stops at the space, so the line is
        // refused rather than read as tick=5.
        if (i >= line.size() || line[i] != '=') {
            why = "expected key=value, found '" + std::string(line.substr(start, i - start)) + "'";
            return false;
        }
        SField f;
        f.key = line.substr(start, i - start);
        ++i;
        if (i < line.size() && line[i] == '"') {
            f.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    f.value.push_back(c);
                    continue;
                }
                // A backslash as the last character leaves the loop with closed still false, so it
                // is reported as unterminated text.
                if (i >= line.size()) break;
                c = line[i++];
                switch (c) {
                    case '"': f.value.push_back('"'); break;
                    case '\\': f.value.push_back('\\'); break;
                    case 'n': f.value.push_back('\n'); break;
                    case 't': f.value.push_back('\t'); break;
                    // Exactly two digits are taken: \x41 gives 4 * 16 + 1 = 65, the letter A, and
                    // in \x414 the last 4 is an ordinary character.
                    case 'x': {
                        const int hi = i < line.size() ? HexDigit(line[i]) : -1;
                        const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        if (hi < 0 || lo < 0) {
                            why = "\\x needs two hex digits";
                            return false;
                        }
                        f.value.push_back(char(hi * 16 + lo));
                        i += 2;
                        break;
                    }
                    default:
                        why = std::string("unknown escape \\") + c;
                        return false;
                }
            }
            if (!closed) {
                why = "unterminated quoted text";
                return false;
            }
            if (i < line.size() && !IsSpace(line[i]) && line[i] != '#') {
                why = "text after a closing quote";
                return false;
            }
        } else {
            // An unquoted value ends at a space or '#' and knows no escapes. It may be empty, as
            // in "tick="; the number parsers refuse that later.
            start = i;
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') ++i;
            f.value = std::string(line.substr(start, i - start));
        }
        // Find stops at the first match, so a repeated field would otherwise stay unread and be
        // reported as unknown instead of as given twice.
        for (const SField& g : out.fields) {
            if (g.key == f.key) {
                why = "field '" + std::string(f.key) + "' given twice";
                return false;
            }
        }
        out.fields.push_back(std::move(f));
    }
}

// Reads decimal, or hex after 0x: "0x3C0" gives 960. The prefix is skipped by hand because
// from_chars does not accept it. A sign, trailing characters, an empty string, a bare "0x" and a
// value above max or beyond 64 bits all give nullopt.
std::optional<u64> ParseUnsigned(const std::string& s, u64 max) {
    u64 v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        b += 2;
        base = 16;
    }
    auto r = std::from_chars(b, e, v, base);
    if (b == e || r.ec != std::errc() || r.ptr != e || v > max)
        return std::nullopt;
    return v;
}

// from_chars ignores the locale, so the decimal sign is a full stop on each machine.
std::optional<double> ParseNumber(const std::string& s) {
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // One a float holds: the chart keeps its times in 32 bits, and from
    // halfway past the largest float on a value rounds to an infinity, which
    // no source gives back (the dump's nine digits of the largest lie below).
    constexpr double kRoundsToInfinity = 0x1.ffffffp127;
    // from_chars also accepts "inf" and "nan". The comparison is written as a negated "less than"
    // so that a NaN, for which each comparison is false, is refused along with the infinities.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !(std::fabs(v) < kRoundsToInfinity))
        return std::nullopt;
    return v;
}

// Field access for one line; remembers which fields were used.
class CFields {
public:
    // m_used runs parallel to the line's fields. The line and the error string are held by
    // reference and must outlive this object.
    CFields(const SLine& line, std::string& why) : m_line(line), m_why(why), m_used(line.fields.size(), false) {}

    // Looking a field up counts as using it, so a parser must call this, directly or through
    // Unsigned or Number, for each field it accepts.
    const SField* Find(std::string_view key) {
        for (size_t i = 0; i < m_line.fields.size(); ++i) {
            if (m_line.fields[i].key == key) {
                m_used[i] = true;
                return &m_line.fields[i];
            }
        }
        return nullptr;
    }
    // Does not mark the field as used: one that is only tested here still fails AllUsed.
    bool Has(std::string_view key) const {
        for (const SField& f : m_line.fields)
            if (f.key == key) return true;
        return false;
    }
    // An absent optional field returns true and leaves out untouched, so callers store the default
    // there beforehand.
    bool Unsigned(std::string_view key, u64 max, u64& out, bool required) {
        const SField* f = Find(key);
        if (f == nullptr) {
            if (required) m_why = "missing " + std::string(key) + "=";
            return !required;
        }
        // A quoted number is refused even when its digits are good.
        auto v = f->quoted ? std::nullopt : ParseUnsigned(f->value, max);
        if (!v) {
            m_why = std::string(key) + "= must be an unsigned number up to " + std::to_string(max);
            return false;
        }
        out = *v;
        return true;
    }
    bool Number(std::string_view key, double& out, bool required) {
        const SField* f = Find(key);
        if (f == nullptr) {
            if (required) m_why = "missing " + std::string(key) + "=";
            return !required;
        }
        auto v = f->quoted ? std::nullopt : ParseNumber(f->value);
        if (!v) {
            m_why = std::string(key) + "= must be a finite number";
            return false;
        }
        out = *v;
        return true;
    }
    // Overwrites the error text, so it is called only for a line that has parsed without error.
    bool AllUsed() {
        for (size_t i = 0; i < m_used.size(); ++i) {
            if (!m_used[i]) {
                m_why = "unknown field '" + std::string(m_line.fields[i].key) + "' for " + std::string(m_line.keyword);
                return false;
            }
        }
        return true;
    }

private:
    const SLine& m_line;
    std::string& m_why;
    std::vector<bool> m_used;
};

bool ParseTempo(CFields& f, SXmkSource& out, std::string& why) {
    u64 tick = 0, usq = 0;
    double bpm = 0, time = 0;
    if (!f.Unsigned("tick", 0xFFFFFFFFu, tick, true)) return false;
    // The two are equal when both fields are given or neither is; both cases are refused.
    if (f.Has("usq") == f.Has("bpm")) {
        why = "tempo needs exactly one of usq= and bpm=";
        return false;
    }
    if (f.Has("usq")) {
        if (!f.Unsigned("usq", 0xFFFFFFFFu, usq, true)) return false;
    } else {
        if (!f.Number("bpm", bpm, true)) return false;
        // At 120 bpm this gives 60000000 / 120 = 500000. A bpm of 0.01 would need 6000000000,
        // which does not fit 32 bits and becomes 0, and one of 200000000 rounds to 0; the check
        // below refuses both.
        usq = bpm > 0 ? u64(std::llround(60000000.0 / bpm)) : 0;
        if (usq > 0xFFFFFFFFu) usq = 0;
    }
    if (usq == 0) {
        why = "a tempo needs a positive number of microseconds per quarter note";
        return false;
    }
    // Presence is kept apart from the value, because a missing time= leaves 0 in the variable and
    // 0 is also a valid time to give.
    const bool timed = f.Has("time");
    if (!f.Number("time", time, false)) return false;
    if (!out.m_tempos.empty()) {
        const SXmkTempo& prev = out.m_tempos.back();
        // Equal ticks are refused too, which keeps the unsigned subtraction below from wrapping.
        if (tick <= prev.m_uTick) {
            why = "tempo records must be in ascending tick order";
            return false;
        }
        // The previous tempo holds up to this tick, so its length is the one used. From tick 0 at
        // 0 s with 500000 microseconds, tick 1920 falls at 1920 / 960 * 500000 / 1e6 = 1 s.
        if (!timed)
            time = double(prev.m_fTime) +
                   double(tick - prev.m_uTick) / kTicksPerQuarter * double(prev.m_uMicrosecondsPerQuarter) / 1e6;
        // Compared as the 32-bit floats that get stored. Equal times pass, since close ticks can
        // round to the same float.
        if (f32(time) < prev.m_fTime) {
            why = "tempo times must not go backwards";
            return false;
        }
    } else if (!timed && tick != 0) {
        why = "the first tempo record needs time= unless it is at tick 0";
        return false;
    }
    out.m_tempos.push_back(SXmkTempo{u32(tick), f32(time), u32(usq)});
    return true;
}

bool ParseTimeSignature(CFields& f, SXmkSource& out, std::string& why) {
    u64 tick = 0, measure = 0;
    if (!f.Unsigned("tick", 0xFFFFFFFFu, tick, true)) return false;
    if (!f.Unsigned("measure", 0xFFFFFFFFu, measure, true)) return false;
    const SField* sig = f.Find("sig");
    if (sig == nullptr) {
        why = "missing sig=<num>/<den>";
        return false;
    }
    // Without a slash both numbers stay empty, and "4/" leaves the denominator empty; either way
    // the check below refuses the field.
    const size_t slash = sig->value.find('/');
    std::optional<u64> num, den;
    if (slash != std::string::npos && !sig->quoted) {
        num = ParseUnsigned(sig->value.substr(0, slash), 0xFFFFFFFFu);
        den = ParseUnsigned(sig->value.substr(slash + 1), 0xFFFFFFFFu);
    }
    // A whole note is 4 * 960 = 3840 ticks, so a denominator of 3840 makes a note of one tick and
    // a larger one would make it shorter than a tick.
    if (!num || !den || *num == 0 || *den == 0 || *den > 4 * kTicksPerQuarter) {
        why = "sig= must be <num>/<den> with a numerator of 1 or more and a denominator from 1 to 3840";
        return false;
    }
    if (!out.m_timeSignatures.empty() && tick <= out.m_timeSignatures.back().m_uTick) {
        why = "time signatures must be in ascending tick order";
        return false;
    }
    out.m_timeSignatures.push_back(SXmkTimeSignature{u32(tick), u32(measure), u32(*num), u32(*den)});
    return true;
}

bool ParseEvent(CFields& f, SXmkSource& out, std::string& why) {
    SXmkSourceEvent e;
    double start = 0, end = 0;
    if (!f.Number("start", start, true)) return false;
    // Number leaves this default in place when end= is absent, giving an event of no length.
    end = start;
    if (!f.Number("end", end, false)) return false;
    e.m_fStart = f32(start);
    e.m_fEnd = f32(end);
    // The default id is the index the event is about to get; ids given by hand are not checked for
    // repeats.
    u64 id = out.m_events.size();
    if (!f.Unsigned("id", 0xFFFFFFFFu, id, false)) return false;
    e.m_uId = u32(id);

    if (f.Has("desc")) {
        // The whole word and its parts could contradict each other, so the first part found beside
        // desc= fails the line.
        for (const char* k : {"type", "b11", "f14", "b15", "f17", "b29"}) {
            if (f.Has(k)) {
                why = std::string("desc= replaces type= and the bit fields; ") + k + "= is not allowed with it";
                return false;
            }
        }
        u64 desc = 0;
        if (!f.Unsigned("desc", 0xFFFFFFFFu, desc, true)) return false;
        e.m_uDescriptor = u32(desc);
    } else {
        u64 type = 0, b11 = 0, f14 = 0, b15 = 0, f17 = 0, b29 = 0;
        if (!f.Unsigned("type", kTypeMask, type, true) || !f.Unsigned("b11", 7, b11, false) ||
            !f.Unsigned("f14", 1, f14, false) || !f.Unsigned("b15", 3, b15, false) ||
            !f.Unsigned("f17", 1, f17, false) || !f.Unsigned("b29", 7, b29, false))
            return false;
        // The limits above keep each part inside its own bits. For type=256 b11=2 f17=1 the sum is
        // 0x100 + 0x1000 + 0x20000 = 0x21100. Bits 18 to 28 stay zero here and can be set only
        // with desc=.
        e.m_uDescriptor = u32(type | (b11 << 11) | (f14 << 14) | (b15 << 15) | (f17 << 17) | (b29 << 29));
    }

    // Tested on the finished descriptor, so the text rules are the same whether it came from desc=
    // or from type=.
    const bool textType = IsTextType(DescriptorType(e.m_uDescriptor));
    const SField* text = f.Find("text");
    const bool hasValue = f.Has("value");
    if (!f.Unsigned("value", ~u64(0), e.m_uValue, false)) return false;
    if (text != nullptr) {
        if (!textType) {
            why = "type " + std::to_string(DescriptorType(e.m_uDescriptor)) + " carries no text";
            return false;
        }
        if (hasValue) {
            why = "text= and value= exclude each other";
            return false;
        }
        // The file ends each text with a zero byte, so one written as \x00 would cut the text
        // short for a reader.
        if (text->value.find('\0') != std::string::npos) {
            why = "a text cannot hold a zero byte";
            return false;
        }
        e.m_bText = true;
        e.m_text = text->value;
    } else if (textType && !hasValue) {
        why = "type " + std::to_string(DescriptorType(e.m_uDescriptor)) + " needs text= (or a raw value=)";
        return false;
    }
    // Events with equal starts are allowed and keep their source order.
    if (!out.m_events.empty() && e.m_fStart < out.m_events.back().m_fStart) {
        why = "events must be in ascending start order";
        return false;
    }
    out.m_events.push_back(std::move(e));
    return true;
}

}  // namespace

bool ParseXmkSource(std::string_view text, SXmkSource& out, std::string& error) {
    // Clears what the caller passed in. After a failure, out holds the records of the lines before
    // the bad one.
    out = SXmkSource{};
    bool headerSeen = false;
    u32 lineNumber = 0;
    size_t pos = 0;
    // The "<=" gives empty input, and the piece after a final newline, one pass as an empty line,
    // which adds nothing.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view lineText = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNumber;

        std::string why;
        SLine line;
        bool ok = Tokenise(lineText, line, why);
        if (ok && !line.keyword.empty()) {
            CFields f(line, why);
            if (line.keyword == "header") {
                u64 w = 0;
                // The header may stand on any line, not just the first, but only once.
                if (headerSeen) {
                    why = "header given twice";
                    ok = false;
                } else {
                    ok = f.Unsigned("word0", 0xFFFFFFFFu, w, true);
                    out.m_uWord0 = u32(w);
                    headerSeen = true;
                }
            } else if (line.keyword == "tempo") {
                ok = ParseTempo(f, out, why);
            } else if (line.keyword == "timesig") {
                ok = ParseTimeSignature(f, out, why);
            } else if (line.keyword == "event") {
                ok = ParseEvent(f, out, why);
            } else {
                why = "unknown record '" + std::string(line.keyword) + "'";
                ok = false;
            }
            // Runs after the record has been stored, so an unknown field fails the parse although
            // its record is already in out.
            if (ok) ok = f.AllUsed();
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        if (nl == text.size()) break;
    }
    return true;
}

// Checks nothing itself: order, ranges and descriptor bits are taken as they are, so a source
// built by hand must already keep the parser's rules.
std::vector<u8> WriteXmk(const SXmkSource& source) {
    const size_t events = source.m_events.size();
    std::vector<u8> area;
    std::vector<u32> textOffset(events, 0);
    for (size_t i = 0; i < events; ++i) {
        const SXmkSourceEvent& e = source.m_events[i];
        if (!e.m_bText) continue;
        // Offsets count from the start of the event table, so the table's own size comes first.
        // With two events the first text is at 2 * 24 = 48, and if it is "ab" the next is at 51.
        // Equal texts are stored once per event, not shared.
        textOffset[i] = u32(kEventRecordSize * events + area.size());
        area.insert(area.end(), e.m_text.begin(), e.m_text.end());
        area.push_back(0);
    }

    const size_t size = kHeaderSize + kTempoRecordSize * source.m_tempos.size() +
                        kTimeSignatureRecordSize * source.m_timeSignatures.size() + kEventRecordSize * events +
                        area.size();
    // The zero fill also covers the checksum word at byte 4, which is filled in only at the end.
    std::vector<u8> out(size, 0);
    u8* p = out.data();
    WriteBE32(p + 0, source.m_uWord0);
    WriteBE32(p + 8, u32(events));
    WriteBE32(p + 12, u32(area.size()));
    WriteBE32(p + 16, 0);
    WriteBE32(p + 20, u32(source.m_tempos.size()));
    WriteBE32(p + 24, u32(source.m_timeSignatures.size()));
    p += kHeaderSize;
    for (const SXmkTempo& t : source.m_tempos) {
        WriteBE32(p, t.m_uTick);
        WriteBE32(p + 4, FloatBits(t.m_fTime));
        WriteBE32(p + 8, t.m_uMicrosecondsPerQuarter);
        p += kTempoRecordSize;
    }
    for (const SXmkTimeSignature& s : source.m_timeSignatures) {
        WriteBE32(p, s.m_uTick);
        WriteBE32(p + 4, s.m_uMeasure);
        WriteBE32(p + 8, s.m_uNumerator);
        WriteBE32(p + 12, s.m_uDenominator);
        p += kTimeSignatureRecordSize;
    }
    for (size_t i = 0; i < events; ++i) {
        const SXmkSourceEvent& e = source.m_events[i];
        const u64 value = e.m_bText ? textOffset[i] : e.m_uValue;
        WriteBE32(p, e.m_uId);
        WriteBE32(p + 4, e.m_uDescriptor);
        WriteBE32(p + 8, FloatBits(e.m_fStart));
        WriteBE32(p + 12, FloatBits(e.m_fEnd));
        // The high half goes first, as big-endian order wants, although the host record SXmkEvent
        // has its low half first.
        WriteBE32(p + 16, u32(value >> 32));
        WriteBE32(p + 20, u32(value));
        p += kEventRecordSize;
    }
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes. Here p stands just past the event table.
    if (!area.empty())
        std::memcpy(p, area.data(), area.size());
    // Must come after all other writes, since it covers byte 8 to the end. Word 0 and the checksum
    // itself lie before that range. The inner call returns zlib's starting value.
    WriteBE32(out.data() + 4, u32(crc32_z(crc32_z(0, nullptr, 0), out.data() + 8, size - 8)));
    return out;
}

// On a parse failure out keeps its former content.
bool CompileXmkSource(std::string_view text, std::vector<u8>& out, std::string& error) {
    SXmkSource source;
    if (!ParseXmkSource(text, source, error))
        return false;
    out = WriteXmk(source);
    return true;
}

namespace {
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
    // Longer output is cut to 127 characters. The longest piece formatted here, the start of an
    // event line, needs at most 77; texts of free length go through AppendQuoted instead.
    char buffer[128];
    va_list args;
    va_start(args, format);
    CCNumericScope numbers;  // the source reader reads a full stop
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

void AppendQuoted(std::string& out, const char* text) {
    out.push_back('"');
    for (const char* c = text; *c; ++c) {
        // Unsigned, so that bytes from 0x80 up do not look negative and fall under the
        // control-character test; they are written unchanged.
        const u8 b = u8(*c);
        if (b == '"' || b == '\\') {
            out.push_back('\\');
            out.push_back(char(b));
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            // Always two digits, as Tokenise requires. A carriage return comes out as \x0d.
            AppendFormat(out, "\\x%02x", b);
        } else {
            out.push_back(char(b));
        }
    }
    out.push_back('"');
}
}  // namespace

std::string XmkToSource(const SXmkHeaderBlock& chart) {
    std::string out;
    // Left out when zero, because that is the parser's default.
    if (chart.m_auWords[HEADER_WORD0] != 0)
        AppendFormat(out, "header word0=0x%08x\n", chart.m_auWords[HEADER_WORD0]);
    for (u32 i = 0; i < chart.TempoCount(); ++i) {
        const SXmkTempo& t = chart.m_pTempos[i];
        // Nine significant digits are enough to get the same 32-bit float back. The time is always
        // written, so reading it again does not derive it from earlier tempos.
        AppendFormat(out, "tempo tick=%u usq=%u time=%.9g\n", t.m_uTick, t.m_uMicrosecondsPerQuarter, double(t.m_fTime));
    }
    for (u32 i = 0; i < chart.TimeSignatureCount(); ++i) {
        const SXmkTimeSignature& s = chart.m_pTimeSignatures[i];
        AppendFormat(out, "timesig tick=%u measure=%u sig=%u/%u\n", s.m_uTick, s.m_uMeasure, s.m_uNumerator,
                     s.m_uDenominator);
    }
    for (u32 i = 0; i < chart.EventCount(); ++i) {
        const SXmkEvent& e = chart.m_pEvents[i];
        // Writing the whole descriptor keeps bits that type= and the bit fields cannot express.
        AppendFormat(out, "event start=%.9g end=%.9g id=%u desc=0x%08x", double(e.m_fStart), double(e.m_fEnd), e.m_uId,
                     e.m_uDescriptor);
        const char* text = chart.GetText(e);
        if (text != nullptr) {
            out += " text=";
            AppendQuoted(out, text);
        } else if (e.Value() != 0) {
            AppendFormat(out, " value=0x%llx", static_cast<unsigned long long>(e.Value()));
        }
        out.push_back('\n');
    }
    return out;
}
