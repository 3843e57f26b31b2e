/*
 * Holds one shared block of singing parameters, exposes its members as named properties of a
 * registered class, and fills them from XML text. The table of names and member pointers is the
 * single list behind both uses: the registration callback turns its rows into field descriptors,
 * and the loader looks names up among those descriptors. A value travels from the file through
 * LoadText, FindParam and SetFromText into the descriptor's SetValue, which writes the shared
 * block. Loading does not reset first, so parameters a file leaves out keep their current values.
 */
#include "input/singing/singing_params.h"

#include "core/xml/xml_value.h"
#include "core/xml/xml_parse.h"
#include "input/singing/singing_analyser.h"
#include "core/string/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

// The struct has no member initialisers, so p starts with indeterminate values and each field must
// be assigned here. A field added to the struct needs its own line, or Reset would publish garbage
// for it.
SSingingParams SSingingParams::Defaults() {
    SSingingParams p;
    p.maxHarmonicRichnessFrequencyRange = 3000.0f;
    p.harmonicRichnessUnpitchedThreshold = 0.7f;
    // About 0.794, which is -2 dB as an amplitude ratio (20 x -0.1). The noise floor below is
    // about 0.0316 (-30 dB) and the peak level about 0.00316 (-50 dB).
    p.harmonicRichnessHighestRmsLevel = f32(std::pow(10.0, -0.1));
    p.zeroCrossingUnpitchedThreshold = 0.2f;
    p.pitchConfidenceThreshold = 0.5f;
    p.rapDetectedReleaseTime = 0.333f;
    p.rapDetectedMinDb = -24.0f;
    p.rapMinFrequencyChange = 100.0f;
    p.rapMinLoudnessChange = 3.0f;
    p.rapMinHarmonics = 5;
    p.harmonicRichnessFreqStart = 0.0f;
    p.harmonicRichnessFreqEnd = 5000.0f;
    p.harmonicRichnessIdealLevel = -35.0f;
    p.harmonicRichnessIdealRange = 40.0f;
    p.minFrequencyDetection = 50.0f;
    p.maxFrequencyDetection = 1500.0f;
    // Percent parameters are held as fractions: this one reads as 90 through its property, and
    // only the descriptor does the scaling.
    p.maxFrequencyMargin = 0.9f;
    p.noiseFloorRms = f32(std::pow(10.0, -1.5));
    p.maxZeroCrossingsPerSecond = 12000.0f;
    p.peakLevelThreshold = f32(std::pow(10.0, -2.5));
    p.toleranceThreshold = 0.1f;
    p.stableTrendSize = 5;
    p.allowedFrequencyDelta = 0.3f;
    p.yinThreshold = 0.85f;
    p.doublingsFrequencyTolerance = 0.1f;
    p.halvingsFrequencyTolerance = 0.05f;
    p.silenceRatioThreshold = 0.1f;
    return p;
}

namespace SingingParams {
// Built on the first call, so code that runs during static initialisation can use it too. The
// reference is writable and stays valid for the rest of the program.
SSingingParams& Get() {
    static SSingingParams params = SSingingParams::Defaults();
    return params;
}
// Assigns into the existing object, so references taken from Get earlier see the defaults.
void Reset() { Get() = SSingingParams::Defaults(); }
}  // namespace SingingParams

namespace {

// One parameter as a declared property: no field of the object, only the
// shared value through accessors.
class CParamField final : public CValueField {
public:
    // Each constructor sets one member pointer and leaves the other null; which one is set decides
    // the field's type from then on.
    CParamField(const char* name, f32 SSingingParams::*f, bool percent)
        : CValueField(name, 0), m_pFloat(f), m_bPercent(percent) {}
    CParamField(const char* name, u32 SSingingParams::*u) : CValueField(name, 0), m_pUnsigned(u) {}

    u32 GetKind() const override { return m_pFloat ? kFieldFloat : kFieldUInt32; }
    // value must point to an f32 or a u32, as GetKind says, because nothing here can check it. A
    // percent field stored as 0.9 reads as 90.
    void GetValue(const IObject*, void* value) const override {
        const SSingingParams& p = SingingParams::Get();
        if (m_pFloat)
            *static_cast<f32*>(value) = m_bPercent ? p.*m_pFloat * 100.0f : p.*m_pFloat;
        else
            *static_cast<u32*>(value) = p.*m_pUnsigned;
    }
    void SetValue(IObject*, const void* value) const override {
        SSingingParams& p = SingingParams::Get();
        if (m_pFloat) {
            const f32 v = *static_cast<const f32*>(value);
            // The inverse of GetValue: 80 written to a percent field is stored as 0.8. No range is
            // enforced, so any limit has to be applied before the call.
            p.*m_pFloat = m_bPercent ? v * 0.01f : v;
        } else {
            p.*m_pUnsigned = *static_cast<const u32*>(value);
        }
    }

private:
    f32 SSingingParams::*m_pFloat = nullptr;
    u32 SSingingParams::*m_pUnsigned = nullptr;
    bool m_bPercent = false;
};

// In each row exactly one of f and u is set. DeclareParams tests f first, and percent has an
// effect on float rows only.
struct SParamEntry {
    const char* name;
    f32 SSingingParams::*f;
    u32 SSingingParams::*u;
    bool percent;
};

// The names are lookup keys matched character for character, capitals included, so the small
// "level" in "Highest RMS level" matters. Renaming one makes existing parameter files report it as
// unknown.
const SParamEntry kParams[] = {
    {"Max Harmonic Richness Frequency Range", &SSingingParams::maxHarmonicRichnessFrequencyRange, nullptr, false},
    {"Harmonic Richness Unpitched Threshold", &SSingingParams::harmonicRichnessUnpitchedThreshold, nullptr, false},
    {"Harmonic Richness Highest RMS level", &SSingingParams::harmonicRichnessHighestRmsLevel, nullptr, false},
    {"Zero Crossing Unpitched Threshold", &SSingingParams::zeroCrossingUnpitchedThreshold, nullptr, false},
    {"Pitch Confidence Threshold", &SSingingParams::pitchConfidenceThreshold, nullptr, false},
    {"Rap Detected Release Time", &SSingingParams::rapDetectedReleaseTime, nullptr, false},
    {"Rap Detected Min dB", &SSingingParams::rapDetectedMinDb, nullptr, false},
    {"Rap Min Frequency Change", &SSingingParams::rapMinFrequencyChange, nullptr, false},
    {"Rap Min Loudness Change", &SSingingParams::rapMinLoudnessChange, nullptr, false},
    {"Rap Min Harmonics", nullptr, &SSingingParams::rapMinHarmonics, false},
    {"Harmonic Richness Freq Start", &SSingingParams::harmonicRichnessFreqStart, nullptr, false},
    {"Harmonic Richness Freq End", &SSingingParams::harmonicRichnessFreqEnd, nullptr, false},
    {"Harmonic Richness Ideal Level", &SSingingParams::harmonicRichnessIdealLevel, nullptr, false},
    {"Harmonic Richness Ideal Range", &SSingingParams::harmonicRichnessIdealRange, nullptr, false},
    {"Min Frequency Detection", &SSingingParams::minFrequencyDetection, nullptr, false},
    {"Max Frequency Detection", &SSingingParams::maxFrequencyDetection, nullptr, false},
    {"Max Frequency Margin", &SSingingParams::maxFrequencyMargin, nullptr, true},
    {"Noise Floor RMS", &SSingingParams::noiseFloorRms, nullptr, false},
    {"Max Zero Crossings Per Second", &SSingingParams::maxZeroCrossingsPerSecond, nullptr, false},
    {"Peak Level Threshold", &SSingingParams::peakLevelThreshold, nullptr, false},
    {"Tolerance Threshold", &SSingingParams::toleranceThreshold, nullptr, true},
    {"Stable Trend Size", nullptr, &SSingingParams::stableTrendSize, false},
    {"Allowed Frequency Delta", &SSingingParams::allowedFrequencyDelta, nullptr, true},
    {"Yin Threshold", &SSingingParams::yinThreshold, nullptr, false},
    {"Doublings Frequency Tolerance", &SSingingParams::doublingsFrequencyTolerance, nullptr, true},
    {"Halvings Frequency Tolerance", &SSingingParams::halvingsFrequencyTolerance, nullptr, true},
    {"Silence Ratio Threshold", &SSingingParams::silenceRatioThreshold, nullptr, true},
};

// Allocates one descriptor per row and hands it to the list; no pointer is kept here.
void DeclareParams(FieldList& fields) {
    for (const SParamEntry& e : kParams)
        fields.PushBack(e.f ? new CParamField(e.name, e.f, e.percent) : new CParamField(e.name, e.u));
}

IObject* MakeAnalyser() { return new CSingingAnalyser(); }

// An exact, case-sensitive search in which the first match wins. The name must not be null, which
// LoadText checks before calling.
const CValueField* FindParam(const char* name) {
    const FieldList& fields = CSingingAnalyser::s_TypeInfo.Fields();
    // The downcast relies on the listed fields being CValueField objects, as those made by
    // DeclareParams are.
    for (u32 i = 0; i < fields.Count(); ++i)
        if (std::strcmp(fields[i]->Name(), name) == 0) return static_cast<const CValueField*>(fields[i]);
    return nullptr;
}

// Accepts text that is one number with optional blanks around it. Every check comes before
// SetValue, so a false result means the parameter was not touched.
bool SetFromText(const CValueField& field, IObject* target, const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    if (!*begin) return false;
    char* end = nullptr;
    // Conversion functions set errno on failure but do not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    if (field.GetKind() == kFieldUInt32) {
        // strtoull takes a minus sign and wraps the result: "-18446744073709551615" would come
        // back as 1 and pass the range check.
        if (*begin == '-' || *begin == '+') return false;
        const unsigned long long v = std::strtoull(begin, &end, 10);
        if (errno || v > 0xFFFFFFFFull) return false;
        while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
        // Also catches text without digits, where end still equals begin: "abc" stops at "a", and
        // "5.5" stops at the point.
        if (*end) return false;
        const u32 u = u32(v);
        field.SetValue(target, &u);
        return true;
    }
    const f32 v = NumberText::ToFloat(begin, &end);
    // The finite test keeps infinities and NaN out of the shared values.
    if (errno || end == begin || !std::isfinite(v)) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end) return false;
    // v is passed as written; the descriptor turns a percent into a fraction.
    field.SetValue(target, &v);
    return true;
}

// Gathers messages one per line. A null out drops them, so callers can report without testing for
// it.
struct CCollect {
    std::string* out;
    i32 Take(const char* message) {
        if (out) *out += std::string(message) + "\n";
        return 1;  // report and go on
    }
};

}  // namespace

// DeclareParams is the hook that supplies the fields FindParam searches, which ties the loader to
// this registration.
ENGINE_REGISTER_TYPE(CSingingAnalyser, nullptr, 0, &MakeAnalyser, &DeclareParams);

namespace SingingParams {
// Values are stored as they are read, so a bad property later in the text does not undo earlier
// ones. Text that fails to parse changes nothing.
i32 LoadText(const char* text, size_t size, std::string* error) {
    // rapidxml needs zero-terminated text it may write to, and its nodes point into that text. The
    // buffer is therefore a copy, declared before doc so that it outlives it.
    std::vector<char> buffer(text, text + size);
    buffer.push_back(0);
    XmlDocument doc;
    try {
        Xml::Parse(doc, buffer.data());
    } catch (const rapidxml::parse_error& e) {
        if (error) *error += std::string("parameter file is not XML: ") + e.what() + "\n";
        return -1;
    }
    CCollect collect{error};
    // The values change through the class's descriptors; a stand-in object
    // is enough, since every accessor ignores it.
    static CSingingAnalyser::CParamsTarget target;
    i32 classes = 0;
    // The name of the top-level element is not checked; only its direct "Class" children count.
    for (const XmlElement* root = doc.first_node(); root; root = root->next_sibling()) {
        for (const XmlElement* cls = root->first_node("Class"); cls; cls = cls->next_sibling("Class")) {
            const char* type = XmlNode::GetAttributeValue(cls, "Type");
            if (!type || std::strcmp(type, "CSingingAnalyser") != 0) {
                collect.Take((std::string("class \"") + (type ? type : "") + "\" is not the singing analyser").c_str());
                continue;
            }
            for (const XmlElement* p = cls->first_node("Property"); p; p = p->next_sibling("Property")) {
                const char* name = XmlNode::GetAttributeValue(p, "Name");
                const CValueField* field = name ? FindParam(name) : nullptr;
                if (!field) {
                    collect.Take((std::string("unknown singing parameter \"") + (name ? name : "") + "\"").c_str());
                    continue;
                }
                // Whole numbers only: a value that does not read leaves the
                // parameter as it is.
                const std::string text(p->value(), p->value_size());
                if (!SetFromText(*field, &target, text))
                    collect.Take((std::string("bad value \"") + text + "\" for singing parameter \"" + name + "\"").c_str());
            }
            // Counts the class even if its properties were all skipped.
            ++classes;
        }
    }
    return classes;
}

// True needs at least one matching class, so well-formed XML without one gives false. Success can
// still leave messages in error, for skipped names or values.
bool LoadFile(const char* path, std::string* error) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        if (error) *error += std::string("cannot open parameter file ") + (path ? path : "(none)") + "\n";
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    std::fclose(f);
    return LoadText(text.data(), text.size(), error) > 0;
}
}  // namespace SingingParams
