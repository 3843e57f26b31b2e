/*
 * Converts sound banks between three forms: binary bytes, SBankData in memory, and a readable
 * source of one item a line. ReadBank and CompileBankSource each fill an SBankData and finish with
 * Validate, so ids and references obey the same rules whichever way a bank came in. WriteBank
 * emits the fields in the order ReadBody takes them, so a change to one has to be made in the
 * other. Six counts stand in the header, followed by the media, sound, switch, event, dialogue and
 * parameter tables. WriteBank itself validates nothing.
 */
#include "platform/sound/bank_format.h"

#include "platform/sound/sound_types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace Snd {
namespace {

// A bounds-checked cursor over borrowed bytes. m_at never passes m_n, so the subtraction for what
// is left cannot wrap. A failed read does not advance.
class CReader {
public:
    CReader(const u8* p, size_t n) : m_p(p), m_n(n) {}
    bool U32(u32& v) {
        if (m_n - m_at < 4) return Fail();
        // Little-endian whatever the machine: the bytes 78 56 34 12 give 0x12345678.
        v = u32(m_p[m_at]) | u32(m_p[m_at + 1]) << 8 | u32(m_p[m_at + 2]) << 16 | u32(m_p[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool U16(u16& v) {
        if (m_n - m_at < 2) return Fail();
        v = u16(m_p[m_at] | m_p[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    bool F32(f32& v) {
        u32 bits;
        if (!U32(bits)) return false;
        std::memcpy(&v, &bits, 4);
        // An infinity or NaN fails without setting m_bTruncated, which is how ReadBank tells a bad
        // number from a short file.
        return std::isfinite(v);
    }
    // A count whose records (each at least minBytes) fit in what is left.
    bool Count(u32& n, size_t minBytes) {
        if (!U32(n)) return false;
        // Divides what is left instead of multiplying the count, which could overflow. With 20
        // bytes left and records of 8, a count of 2 passes and 3 fails. This runs before the
        // resize, so a false count cannot ask for a huge allocation.
        return size_t(n) <= (m_n - m_at) / minBytes || Fail();
    }
    // The same test for the counts read earlier in the header, made when their table is reached.
    bool Fits(u32 n, size_t minBytes) { return size_t(n) <= Left() / minBytes || Fail(); }
    size_t Left() const { return m_n - m_at; }
    bool Truncated() const { return m_bTruncated; }

private:
    bool Fail() {
        m_bTruncated = true;
        return false;
    }
    const u8* m_p;
    size_t m_n;
    size_t m_at = 0;
    bool m_bTruncated = false;
};

// The counterpart of CReader: the same little-endian order, so 0x12345678 is stored as 78 56 34
// 12.
class CWriter {
public:
    void U32(u32 v) {
        for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
    }
    void U16(u16 v) {
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
    }
    void F32(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    std::vector<u8> out;
};

// Eight digits after the prefix, a form that ParseId reads back as the same id.
std::string Hex(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// Checks what single records cannot show: unique ids and references that lead somewhere. The first
// fault stops it, and each failing return sets error and yields false through the comma operator.
bool Validate(const SBankData& b, std::string& error) {
    // Sounds and switches share one id space, targets, since an action or a path may name either.
    // Events and dialogues share another, ids. The sounds set stays apart because a switch entry
    // may name only a sound, not another switch.
    std::set<u32> media, sounds, targets, ids;
    for (const SBankMedia& m : b.media) {
        if (!media.insert(m.uId).second) return error = "duplicate media " + Hex(m.uId), false;
        if (m.uChannels < 1 || m.uChannels > 2 || m.uRate < 8000 || m.uRate > 192000)
            return error = "media " + Hex(m.uId) + " has a bad format", false;
    }
    for (const SBankSound& s : b.sounds) {
        if (!sounds.insert(s.uId).second || !targets.insert(s.uId).second)
            return error = "duplicate sound " + Hex(s.uId), false;
        if (s.uKind > SOURCE_INPUT) return error = "sound " + Hex(s.uId) + " has an unknown source kind", false;
        // Only a media source has to be in this bank; the other kinds are accepted without a look
        // at uSource.
        if (s.uKind == SOURCE_MEDIA && !media.count(s.uSource))
            return error = "sound " + Hex(s.uId) + " names unknown media " + Hex(s.uSource), false;
        for (const SParamBinding& p : s.bindings) {
            if (p.points.empty()) return error = "sound " + Hex(s.uId) + " has an empty curve", false;
            // X has to rise strictly: 0, 5, 10 passes and 0, 5, 5 does not. Two equal neighbours
            // would leave no span between them.
            for (size_t i = 1; i < p.points.size(); ++i)
                if (!(p.points[i].fX > p.points[i - 1].fX))
                    return error = "sound " + Hex(s.uId) + " has a curve out of order", false;
        }
    }
    for (const SBankSwitch& s : b.switches) {
        if (!targets.insert(s.uId).second) return error = "duplicate switch " + Hex(s.uId), false;
        for (const SSwitchEntry& e : s.entries)
            if (!sounds.count(e.uSound)) return error = "switch " + Hex(s.uId) + " names unknown sound " + Hex(e.uSound), false;
    }
    for (const SBankEvent& e : b.events) {
        if (!ids.insert(e.uId).second) return error = "duplicate event " + Hex(e.uId), false;
        for (const SBankAction& a : e.actions) {
            if (a.uKind > ACTION_SET_STATE) return error = "event " + Hex(e.uId) + " has an unknown action", false;
            // For ACTION_SET_STATE the target is a state group, which no table in the bank lists,
            // so it is not looked up.
            if (a.uKind != ACTION_SET_STATE && !targets.count(a.uTarget))
                return error = "event " + Hex(e.uId) + " names unknown target " + Hex(a.uTarget), false;
        }
    }
    for (const SBankDialogue& d : b.dialogues) {
        if (!ids.insert(d.uId).second) return error = "duplicate event " + Hex(d.uId), false;
        if (d.uArgCount < 1 || d.uArgCount > kMaxDialogueArgs)
            return error = "dialogue " + Hex(d.uId) + " has a bad argument count", false;
        for (const SDialoguePath& p : d.paths)
            if (!targets.count(p.uTarget)) return error = "dialogue " + Hex(d.uId) + " names unknown target " + Hex(p.uTarget), false;
    }
    std::set<u32> params;
    for (const SBankParam& p : b.params) {
        if (!params.insert(p.uId).second) return error = "duplicate parameter " + Hex(p.uId), false;
        // Equal limits pass; written this way round, the test also refuses a NaN.
        if (!(p.fMin <= p.fMax)) return error = "parameter " + Hex(p.uId) + " has min above max", false;
    }
    return true;
}

// Reads the header and then the six tables in file order. A return that leaves error empty means a
// short file or a non-finite number, and ReadBank words that message.
bool ReadBody(CReader& r, SBankData& out, std::string& error) {
    u32 magic, version, counts[6];
    if (!r.U32(magic) || magic != kBankMagic) return error = "not a sound bank", false;
    if (!r.U32(version) || version != kBankVersion) return error = "unsupported bank version", false;
    if (!r.U32(out.uBankId)) return false;
    for (u32& c : counts)
        if (!r.U32(c)) return false;
    // The second argument is the smallest size a record can have, here 4 + 4 + 2 + 2 + 4 = 16
    // bytes with no samples.
    if (!r.Fits(counts[0], 16)) return false;
    out.media.resize(counts[0]);
    for (SBankMedia& m : out.media) {
        u16 ch, pad;
        u32 frames;
        if (!r.U32(m.uId) || !r.U32(m.uRate) || !r.U16(ch) || !r.U16(pad) || !r.U32(frames)) return false;
        m.uChannels = ch;
        // Checked before the channel count is used: a zero would make the division below divide by
        // zero.
        if (ch < 1 || ch > 2 || pad != 0) return error = "media " + Hex(m.uId) + " has a bad format", false;
        // Two bytes a sample: a stereo frame takes 4, so 100 bytes left allow 25 frames.
        if (size_t(frames) > r.Left() / (2u * ch)) return error = "media " + Hex(m.uId) + " is truncated", false;
        m.samples.resize(size_t(frames) * ch);
        for (i16& s : m.samples) {
            u16 v = 0;
            // Cannot fail, since the frame count was held against the bytes left.
            r.U16(v);
            s = i16(v);
        }
    }
    // Five fields and two list counts, 4 bytes each, make the 28 of a sound with empty lists.
    if (!r.Fits(counts[1], 28)) return false;
    out.sounds.resize(counts[1]);
    for (SBankSound& s : out.sounds) {
        u32 nb, ns;
        if (!r.U32(s.uId) || !r.U32(s.uKind) || !r.U32(s.uSource) || !r.F32(s.fGainDb) || !r.U32(s.uFlags)) return false;
        if (!r.Count(nb, 8)) return false;
        s.bindings.resize(nb);
        for (SParamBinding& b : s.bindings) {
            u32 np;
            if (!r.U32(b.uParam) || !r.Count(np, 8)) return false;
            b.points.resize(np);
            for (SCurvePoint& p : b.points)
                if (!r.F32(p.fX) || !r.F32(p.fDb)) return false;
        }
        if (!r.Count(ns, 12)) return false;
        s.stateGains.resize(ns);
        for (SStateGain& g : s.stateGains)
            if (!r.U32(g.uGroup) || !r.U32(g.uState) || !r.F32(g.fDb)) return false;
    }
    if (!r.Fits(counts[2], 16)) return false;
    out.switches.resize(counts[2]);
    for (SBankSwitch& s : out.switches) {
        u32 n;
        if (!r.U32(s.uId) || !r.U32(s.uGroup) || !r.U32(s.uDefault) || !r.Count(n, 8)) return false;
        s.entries.resize(n);
        for (SSwitchEntry& e : s.entries)
            if (!r.U32(e.uState) || !r.U32(e.uSound)) return false;
    }
    if (!r.Fits(counts[3], 8)) return false;
    out.events.resize(counts[3]);
    for (SBankEvent& e : out.events) {
        u32 n;
        if (!r.U32(e.uId) || !r.Count(n, 12)) return false;
        e.actions.resize(n);
        for (SBankAction& a : e.actions)
            if (!r.U32(a.uKind) || !r.U32(a.uTarget) || !r.U32(a.uExtra)) return false;
    }
    if (!r.Fits(counts[4], 12)) return false;
    out.dialogues.resize(counts[4]);
    for (SBankDialogue& d : out.dialogues) {
        u32 n;
        if (!r.U32(d.uId) || !r.U32(d.uArgCount)) return false;
        // Has to come before the paths are read: the argument count sets the record size and
        // bounds the writes into auArgs.
        if (d.uArgCount < 1 || d.uArgCount > kMaxDialogueArgs)
            return error = "dialogue " + Hex(d.uId) + " has a bad argument count", false;
        // A path is its arguments and a target, so with 2 arguments it takes 4 * 3 = 12 bytes.
        if (!r.Count(n, 4 * (d.uArgCount + 1))) return false;
        d.paths.resize(n);
        for (SDialoguePath& p : d.paths) {
            for (u32 i = 0; i < d.uArgCount; ++i)
                if (!r.U32(p.auArgs[i])) return false;
            if (!r.U32(p.uTarget)) return false;
        }
    }
    if (!r.Fits(counts[5], 16)) return false;
    out.params.resize(counts[5]);
    for (SBankParam& p : out.params)
        if (!r.U32(p.uId) || !r.F32(p.fDefault) || !r.F32(p.fMin) || !r.F32(p.fMax)) return false;
    // A bank has to use up its bytes exactly; leftovers suggest that the counts and the data
    // disagree.
    if (r.Left() != 0) return error = "trailing bytes after the bank", false;
    return Validate(out, error);
}

}  // namespace

// Fills out completely or leaves it empty: it is reset at the start and again on failure, so no
// half-read bank reaches the caller.
bool ReadBank(const u8* data, size_t size, SBankData& out, std::string& error) {
    out = SBankData();
    error.clear();
    // A null pointer with size 0 passes this test and fails in ReadBody as not a sound bank.
    if (!data && size) return error = "no data", false;
    CReader r(data, size);
    if (ReadBody(r, out, error)) return true;
    if (error.empty()) error = r.Truncated() ? "truncated or a count too large" : "a value is not a finite number";
    out = SBankData();
    return false;
}

// The counts come from the vectors themselves, in the order in which ReadBody later uses them.
std::vector<u8> WriteBank(const SBankData& b) {
    CWriter w;
    w.U32(kBankMagic);
    w.U32(kBankVersion);
    w.U32(b.uBankId);
    w.U32(u32(b.media.size()));
    w.U32(u32(b.sounds.size()));
    w.U32(u32(b.switches.size()));
    w.U32(u32(b.events.size()));
    w.U32(u32(b.dialogues.size()));
    w.U32(u32(b.params.size()));
    for (const SBankMedia& m : b.media) {
        w.U32(m.uId);
        w.U32(m.uRate);
        w.U16(u16(m.uChannels));
        // The padding field, which ReadBody requires to be 0.
        w.U16(0);
        // Stored as frames, not samples: 9600 stereo samples are 4800 frames. Without channels the
        // count is 0, which avoids a division by zero.
        w.U32(u32(m.uChannels ? m.samples.size() / m.uChannels : 0));
        for (i16 s : m.samples) w.U16(u16(s));
    }
    for (const SBankSound& s : b.sounds) {
        w.U32(s.uId);
        w.U32(s.uKind);
        w.U32(s.uSource);
        w.F32(s.fGainDb);
        w.U32(s.uFlags);
        w.U32(u32(s.bindings.size()));
        for (const SParamBinding& p : s.bindings) {
            w.U32(p.uParam);
            w.U32(u32(p.points.size()));
            for (const SCurvePoint& c : p.points) {
                w.F32(c.fX);
                w.F32(c.fDb);
            }
        }
        w.U32(u32(s.stateGains.size()));
        for (const SStateGain& g : s.stateGains) {
            w.U32(g.uGroup);
            w.U32(g.uState);
            w.F32(g.fDb);
        }
    }
    for (const SBankSwitch& s : b.switches) {
        w.U32(s.uId);
        w.U32(s.uGroup);
        w.U32(s.uDefault);
        w.U32(u32(s.entries.size()));
        for (const SSwitchEntry& e : s.entries) {
            w.U32(e.uState);
            w.U32(e.uSound);
        }
    }
    for (const SBankEvent& e : b.events) {
        w.U32(e.uId);
        w.U32(u32(e.actions.size()));
        for (const SBankAction& a : e.actions) {
            w.U32(a.uKind);
            w.U32(a.uTarget);
            w.U32(a.uExtra);
        }
    }
    for (const SBankDialogue& d : b.dialogues) {
        w.U32(d.uId);
        w.U32(d.uArgCount);
        w.U32(u32(d.paths.size()));
        for (const SDialoguePath& p : d.paths) {
            // Writes uArgCount arguments and not the whole array, matching the record size
            // ReadBody works out.
            for (u32 i = 0; i < d.uArgCount; ++i) w.U32(p.auArgs[i]);
            w.U32(p.uTarget);
        }
    }
    for (const SBankParam& p : b.params) {
        w.U32(p.uId);
        w.F32(p.fDefault);
        w.F32(p.fMin);
        w.F32(p.fMax);
    }
    return w.out;
}

// ---- readable source ------------------------------------------------------

namespace {

// "0x1234ABCD" or decimal digits are ids as written; anything else is a name.
bool ParseId(const std::string& t, u32& id) {
    // An empty text is refused, which is how a missing value such as play= is caught.
    if (t.empty()) return false;
    char* end = nullptr;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        const unsigned long v = std::strtoul(t.c_str() + 2, &end, 16);
        // A text that starts as hex has to be hex to its end: 0x12G4 is an error and is not hashed
        // as a name.
        if (*end || v > 0xFFFFFFFFul) return false;
        id = u32(v);
        return true;
    }
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long v = std::strtoul(t.c_str(), &end, 10);
        if (v > 0xFFFFFFFFul) return false;
        id = u32(v);
        return true;
    }
    // Hashed by HashName, so the same name gives the same id in each line that uses it.
    id = HashName(t.c_str());
    return true;
}

bool ParseFloat(const std::string& t, f32& v) {
    char* end = nullptr;
    v = std::strtof(t.c_str(), &end);
    // The whole text has to be a number, so 3dB fails. The test for empty is needed because strtof
    // stops at once there and *end is already 0. On failure v may have been changed.
    return !t.empty() && !*end && std::isfinite(v);
}

// Keeps empty pieces: a,,b gives three, and an empty text gives one empty piece. Callers can
// therefore check the number of parts and let ParseId or ParseFloat refuse a blank one.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// The values a tone line starts from; its attributes replace them one by one.
struct STone {
    f32 freq = 440, ms = 100, amp = 0.5f;
    u32 rate = 48000;
    std::string shape = "sine";
};

// Renders the tone into 16-bit mono samples.
SBankMedia MakeTone(u32 id, const STone& t) {
    SBankMedia m;
    m.uId = id;
    m.uRate = t.rate;
    m.uChannels = 1;
    // The defaults give 100 * 48000 / 1000 = 4800 frames.
    const u32 frames = u32(t.ms * f32(t.rate) / 1000.0f);
    m.samples.resize(frames);
    // A fixed start value makes each noise tone come out the same, so a source compiles to the
    // same samples every time.
    u32 noise = 0x12345678u;
    for (u32 i = 0; i < frames; ++i) {
        const f64 time = f64(i) / t.rate;
        f64 v;
        if (t.shape == "noise") {
            noise = noise * 1664525u + 1013904223u;
            // Read as signed and divided by 2 to the 31st, the state lands between -1 and just
            // under 1.
            v = f64(i32(noise)) / 2147483648.0;
        } else {
            v = std::sin(2.0 * 3.14159265358979323846 * t.freq * time);
        }
        // A click is a sine that dies away: after 1/60 of a second it is down to about 37 percent.
        if (t.shape == "click") v *= std::exp(-time * 60.0);
        // Clamped before scaling, so an amplitude above 1 clips instead of wrapping. The samples
        // reach from -32767 to 32767.
        m.samples[i] = i16(std::lround(std::clamp(v * t.amp, -1.0, 1.0) * 32767.0));
    }
    return m;
}

}  // namespace

// Reads one item a line as kind, name and key=value attributes. Errors found on a line carry its
// number. Unlike ReadBank, a failure leaves in out what was read so far, and success does not
// touch error.
bool CompileBankSource(const std::string& text, SBankData& out, std::string& error) {
    out = SBankData();
    // Filled by tone lines under the name as written, so a tone has to stand above the sounds that
    // use it and be spelled the same there.
    std::map<std::string, u32> mediaIds;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Cuts a comment from the # to the end of the line; a line left blank is then skipped.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind, name;
        if (!(words >> kind)) continue;
        if (!(words >> name)) return fail("a name is missing");
        u32 id;
        if (!ParseId(name, id)) return fail("bad name or id '" + name + "'");
        std::vector<std::pair<std::string, std::string>> attrs;
        std::string w;
        while (words >> w) {
            const size_t eq = w.find('=');
            // Split at the first equals sign. A bare word such as loop becomes a key with an empty
            // value.
            attrs.emplace_back(w.substr(0, eq), eq == std::string::npos ? std::string() : w.substr(eq + 1));
        }
        if (kind == "bank") {
            out.uBankId = id;
        } else if (kind == "param") {
            SBankParam p;
            p.uId = id;
            // A line without max= gets 100 as its upper limit.
            p.fMax = 100;
            for (auto& [k, v] : attrs) {
                f32* f = k == "default" ? &p.fDefault : k == "min" ? &p.fMin : k == "max" ? &p.fMax : nullptr;
                if (!f || !ParseFloat(v, *f)) return fail("bad parameter attribute '" + k + "'");
            }
            out.params.push_back(p);
        } else if (kind == "tone") {
            STone t;
            for (auto& [k, v] : attrs) {
                f32 f = 0;
                if (k == "shape") {
                    if (v != "sine" && v != "click" && v != "noise") return fail("unknown shape '" + v + "'");
                    t.shape = v;
                    continue;
                }
                if (!ParseFloat(v, f)) return fail("bad tone attribute '" + k + "'");
                if (k == "freq") t.freq = f;
                else if (k == "ms") t.ms = f;
                else if (k == "amp") t.amp = f;
                else if (k == "rate") t.rate = u32(f);
                else return fail("unknown tone attribute '" + k + "'");
            }
            // Bounds the buffer that MakeTone allocates: 60000 ms at 48000 is 2,880,000 samples.
            // The rate itself is checked at the end by Validate.
            if (t.ms <= 0 || t.ms > 60000) return fail("tone length out of range");
            out.media.push_back(MakeTone(id, t));
            mediaIds[name] = id;
        } else if (kind == "sound") {
            SBankSound s;
            s.uId = id;
            bool haveSource = false;
            for (auto& [k, v] : attrs) {
                if (k == "media") {
                    auto it = mediaIds.find(v);
                    if (it == mediaIds.end()) return fail("unknown tone '" + v + "'");
                    // When a line gives more than one source, the last one decides the kind.
                    s.uKind = SOURCE_MEDIA, s.uSource = it->second, haveSource = true;
                } else if (k == "stream" || k == "external") {
                    if (!ParseId(v, s.uSource)) return fail("bad source id");
                    s.uKind = k == "stream" ? SOURCE_STREAM : SOURCE_EXTERNAL, haveSource = true;
                } else if (k == "input") {
                    s.uKind = SOURCE_INPUT, haveSource = true;
                } else if (k == "gain") {
                    if (!ParseFloat(v, s.fGainDb)) return fail("bad gain");
                } else if (k == "loop") {
                    s.uFlags |= kSoundLoop;
                } else if (k == "bind") {
                    // bind=param:x:dB,x:dB,...
                    const size_t colon = v.find(':');
                    if (colon == std::string::npos) return fail("bad binding");
                    SParamBinding b;
                    if (!ParseId(v.substr(0, colon), b.uParam)) return fail("bad binding parameter");
                    // For bind=distance:0:0,10:-20 the parameter is distance and the points are
                    // (0, 0 dB) and (10, -20 dB). Their order is left to Validate.
                    for (const std::string& pt : Split(v.substr(colon + 1), ',')) {
                        const std::vector<std::string> xy = Split(pt, ':');
                        SCurvePoint c;
                        if (xy.size() != 2 || !ParseFloat(xy[0], c.fX) || !ParseFloat(xy[1], c.fDb))
                            return fail("bad curve point '" + pt + "'");
                        b.points.push_back(c);
                    }
                    s.bindings.push_back(b);
                } else if (k == "state") {
                    const std::vector<std::string> p = Split(v, ':');
                    SStateGain g;
                    if (p.size() != 3 || !ParseId(p[0], g.uGroup) || !ParseId(p[1], g.uState) || !ParseFloat(p[2], g.fDb))
                        return fail("bad state gain");
                    s.stateGains.push_back(g);
                } else {
                    return fail("unknown sound attribute '" + k + "'");
                }
            }
            // Needed because uKind alone does not show whether a source was given.
            if (!haveSource) return fail("sound without a source");
            out.sounds.push_back(s);
        } else if (kind == "switch") {
            SBankSwitch s;
            s.uId = id;
            for (auto& [k, v] : attrs) {
                u32 a, b;
                if (!ParseId(v, b)) return fail("bad switch value");
                // The keys group and default are taken, and any other key is a state whose value
                // is the sound: with group=surface wood=step_wood, the state wood picks step_wood.
                if (k == "group") s.uGroup = b;
                else if (k == "default") s.uDefault = b;
                else if (ParseId(k, a)) s.entries.push_back({a, b});
                else return fail("bad switch entry");
            }
            out.switches.push_back(s);
        } else if (kind == "event") {
            SBankEvent e;
            e.uId = id;
            // Actions are kept in the order written, and a key may be repeated to add more.
            for (auto& [k, v] : attrs) {
                SBankAction a;
                if (k == "play" || k == "stop") {
                    a.uKind = k == "play" ? ACTION_PLAY : ACTION_STOP;
                    if (!ParseId(v, a.uTarget)) return fail("bad target");
                } else if (k == "state") {
                    const std::vector<std::string> p = Split(v, ':');
                    a.uKind = ACTION_SET_STATE;
                    // For state=group:value the group goes into uTarget and the value into uExtra.
                    if (p.size() != 2 || !ParseId(p[0], a.uTarget) || !ParseId(p[1], a.uExtra)) return fail("bad state action");
                } else {
                    return fail("unknown event attribute '" + k + "'");
                }
                e.actions.push_back(a);
            }
            out.events.push_back(e);
        } else if (kind == "dialogue") {
            SBankDialogue d;
            d.uId = id;
            for (auto& [k, v] : attrs) {
                if (k == "args") {
                    f32 n;
                    // The range is tested on the float, before the cast drops any fraction.
                    if (!ParseFloat(v, n) || n < 1 || n > kMaxDialogueArgs) return fail("bad argument count");
                    d.uArgCount = u32(n);
                } else if (k == "path") {
                    // path=a/b/*:target
                    const size_t colon = v.rfind(':');
                    // The last colon parts the arguments from the target. The path's length is
                    // checked against args, so args has to come first on the line.
                    if (colon == std::string::npos || !d.uArgCount) return fail("bad path (args= first)");
                    SDialoguePath p;
                    const std::vector<std::string> parts = Split(v.substr(0, colon), '/');
                    if (parts.size() != d.uArgCount) return fail("path length differs from args");
                    for (size_t i = 0; i < parts.size(); ++i)
                        if (parts[i] != "*" && !ParseId(parts[i], p.auArgs[i])) return fail("bad path part");
                    if (!ParseId(v.substr(colon + 1), p.uTarget)) return fail("bad path target");
                    d.paths.push_back(p);
                } else {
                    return fail("unknown dialogue attribute '" + k + "'");
                }
            }
            out.dialogues.push_back(d);
        } else {
            return fail("unknown line kind '" + kind + "'");
        }
    }
    lineNo = 0;
    std::string why;
    // References are checked once all lines are in, so an event may name a sound that stands below
    // it. These errors name the id and carry no line number.
    if (!Validate(out, why)) return error = why, false;
    return true;
}

}  // namespace Snd
