/*
 * Fills a fixed array of song records from XML: LoadListing empties the array, adds a slot per
 * listed name, then reads each slot's own file through RegisterAndLoadConfig and ReadConfig.
 * Records for streamed tracks pass through the same two readers but live on the heap, owned by the
 * caller. Each listed track has an override entry at its own index, which remembers the
 * configuration path last used for that name. The lookups return pointers into the array, so a
 * reload resets the records that callers still point to.
 */
#include "game/config/track_listing.h"

#include "core/log/log.h"
#include "game/config/config_paths.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

using namespace ConfigXml;

namespace {

// Puts a light at the origin, black with alpha 1; only the fourth position component differs
// between callers, 1 for a new record and 0 before a configuration is read.
void SetLight(STrackLight& l, f32 w) {
    l.position[0] = l.position[1] = l.position[2] = 0;
    l.position[3] = w;
    l.colour[0] = l.colour[1] = l.colour[2] = 0;
    l.colour[3] = 1;
}

// Like the readers below, leaves out untouched when the attribute is absent, so whatever the
// caller put there beforehand acts as the default.
void ReadUInt(u32& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) out = XmlNumber::StrToUL32(a->value(), a->value_size(), 10);
}
void ReadInt(i32& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) out = XmlNumber::StrToL32(a->value(), a->value_size());
}
void ReadFloat(f32& out, const XmlElement* e, const char* name, const char* file) {
    if (const XmlBase* a = Attribute(e, name)) out = ReadDecimal(a, out, file);
}
void ReadText(CString& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) CopyText(out, a);
}
void ReadBool(bool& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) XmlValue::GetBool(a, out);
}

// Indexed by difficulty, so the order must match that of highwaySpeed.
const char* const kHighwayKeys[ConfigNames::kDifficultyCount] = {"newbeginner", "neweasy", "newmedium", "newhard",
                                                                  "newexpert"};
const char* const kStarKeys[5] = {"Star1Override", "Star2Override", "Star3Override", "Star4Override",
                                  "Star5Override"};

}  // namespace

STrackRecord::STrackRecord() {
    for (STrackLight& l : lights) SetLight(l, 1.0f);
}

// The arrays get their five elements before the loop below writes to them by index.
void SLiveTrackStatistics::Register(const char* contextKey) {
    unlocked.Register(contextKey);
    TGameTelemetryArray<u32, kDifficulties>* arrays[] = {&maxStars, &maxNotesHit, &maxStreak, &maxScore};
    for (auto* a : arrays) {
        a->Register(contextKey);
        a->Resize(kDifficulties);
    }
    for (u32 d = 0; d < kDifficulties; ++d)
        for (auto* a : arrays) a->SetAt(d, 0u);
    registered = true;
}

void SLiveTrackStatistics::Unregister() {
    unlocked.Unregister();
    maxStars.Unregister();
    maxNotesHit.Unregister();
    maxStreak.Unregister();
    maxScore.Unregister();
    registered = false;
}

// Rebuilds the record in place, since its copy assignment is deleted. The address stays the same,
// but saved-progress flags and bests go back to their defaults too.
void STrackRecord::Reset() {
    std::destroy_at(this);
    std::construct_at(this);
}

bool STrackRecord::ReadConfig(const XmlElement* track) {
    if (!track) return false;
    const char* file = configPath.c_str();
    ReadText(artist, track, "artist");
    ReadText(trackname, track, "trackname");
    // These two, like countInDurationBars below, return to their defaults before the read, so
    // reading a record again does not keep an old value when the attribute is gone. The other
    // attributes keep what the record held.
    intensity = 1;
    useQuickStart = 0;
    ReadUInt(intensity, track, "intensity");
    ReadUInt(useQuickStart, track, "useQuickStart");
    ReadUInt(tutorialTrack, track, "tutorialtrack");
    ReadBool(unlockedInQBLiveByDefault, track, "unlockedInQBLiveByDefault");
    ReadInt(centsTuning, track, "centsTuning");
    countInDurationBars = 1.0f;
    ReadFloat(countInDurationBars, track, "countInDurationBars", file);
    ReadInt(quickplayLeaderboardIndex, track, "quickplayLeaderboardIndex");

    for (const XmlElement* e = track->first_node(); e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        if (NameIs(e, "Singing")) {
            ReadInt(singingKey, e, "key");
            // Clamped to the twelve values 0 to 11: a key of -3 becomes 0 and 14 becomes 11.
            singingKey = singingKey < 0 ? 0 : singingKey > 11 ? 11 : singingKey;
        } else if (NameIs(e, "Video")) {
            ReadBool(hasVideo, e, "hasVideo");
            ReadFloat(musicStartTime, e, "musicStartTime", file);
        } else if (NameIs(e, "Viredarozaz")) {
            ReadText(parentSetlist, e, "parentSetlist");
            ReadFloat(trackStartTime, e, "trackStartTime", file);
            ReadFloat(quickplayStartTime, e, "quickplayStartTime", file);
            ReadFloat(trackEndTime, e, "trackEndTime", file);
            ReadFloat(quickplayEndTime, e, "quickplayEndTime", file);
        } else if (NameIs(e, "Highway")) {
            for (u32 d = 0; d < ConfigNames::kDifficultyCount; ++d)
                ReadFloat(highwaySpeed[d], e, kHighwayKeys[d], file);
            globalAlpha = 1.0f;
            ReadFloat(globalAlpha, e, "globalAlpha", file);
            highwayOpacityMultiplier = 1.0f;
            ReadFloat(highwayOpacityMultiplier, e, "highwayOpacityMultiplier", file);
        } else if (NameIs(e, "StarThresholdOverride")) {
            for (u32 s = 0; s < 5; ++s) ReadInt(starOverride[s], e, kStarKeys[s]);
        } else if (NameIs(e, "Light")) {
            // An element without an index describes light 0, and one with an index above 3 is
            // skipped. Only three components of position and colour are read; the fourth of each
            // stays as SetLight left it.
            u32 index = 0;
            ReadUInt(index, e, "index");
            if (index > 3) continue;
            STrackLight& l = lights[index];
            ReadFloat(l.position[0], e, "PosX", file);
            ReadFloat(l.position[1], e, "PosY", file);
            ReadFloat(l.position[2], e, "PosZ", file);
            ReadFloat(l.colour[0], e, "ColR", file);
            ReadFloat(l.colour[1], e, "ColG", file);
            ReadFloat(l.colour[2], e, "ColB", file);
        } else if (NameIs(e, "CustomModel")) {
            ReadText(arrayModel, e, "ArrayModel");
            ReadText(traditionalModel, e, "TraditionalModel");
        } else if (NameIs(e, "VocalHighway")) {
            ReadFloat(vocalScrollSpeed, e, "vocalScrollSpeed", file);
        } else if (NameIs(e, "Credits")) {
            // Several Credits elements are joined in document order, with nothing put between
            // them.
            if (e->value_size()) credits.Append(e->value());
        }
    }
    return true;
}

CTrackListing::CTrackListing() = default;

CTrackListing::~CTrackListing() { Clear(); }

// Resets every slot, not just those in use, and sets both counts to zero together so that records
// and overrides keep matching indices.
void CTrackListing::Clear() {
    for (STrackRecord& r : m_tracks) r.Reset();
    m_uTrackCount = 0;
    for (SOverride& o : m_overrides) {
        o.value = 0;
        o.word = 0;
        o.path.Reserve(0);
    }
    m_uOverrideCount = 0;
}

i32 CTrackListing::TrackIdFromName(const char* name) {
    if (!name || !*name) return -1;
    // Only a name that starts with the marker carries a number.
    const bool qbl = std::strncmp(name, "QBL", 3) == 0;
    const bool tst = !qbl && std::strncmp(name, "TST", 3) == 0;
    if (qbl || tst) {
        // Zero-filled and one longer than the four characters copied, so the text is terminated
        // even when strncpy fills it. "QBL0123" gives 123, "TST0042" gives -42, and "QBL12345"
        // gives 1234 because the fifth digit is not copied. Without leading digits atoi gives 0.
        char digits[5] = {};
        std::strncpy(digits, name + 3, 4);
        const i32 v = std::atoi(digits);
        return qbl ? v : -v;
    }
    return i32(HashName(name).Value());
}

// Takes the next free slot and prepares its name, id and path without reading any file. A null or
// empty name leaves the id at -1.
bool CTrackListing::AddListedTrack(const char* name) {
    if (m_uTrackCount >= kMaxTracks) return false;
    STrackRecord& r = m_tracks[m_uTrackCount];
    r.Reset();
    r.name.Assign(name ? name : "");
    if (!r.name.IsEmpty()) r.id = TrackIdFromName(r.name.c_str());
    r.folder.Assign("/");
    // The name becomes a folder in the path, so it is checked first. A rejected name still takes a
    // slot, but its empty path makes RegisterAndLoadConfig return false.
    if (ConfigPaths::IsSafeName(r.name.c_str()))
        r.configPath.Format("Audio/AudioTracks/%s/Trackconfig.xml", r.name.c_str());
    else
        Log::Print(1, "Config", "Track name \"%s\" is not a folder name; its configuration is not read", r.name.c_str());
    ++m_uTrackCount;
    // Grows together with the track count, which lets RegisterAndLoadConfig use a track's index
    // for its override.
    if (m_uOverrideCount < kMaxTracks) {
        SOverride& o = m_overrides[m_uOverrideCount++];
        o.value = 0;
        o.word = 0;
        o.path.Reserve(0);
    }
    return true;
}

// Accepts a listed record or a stand-alone one. The name search, letter case ignored, only decides
// which override notes the path; the configuration is read into the given record even when no
// listed track matches.
bool CTrackListing::RegisterAndLoadConfig(STrackRecord& record) {
    for (u32 i = 0; i < m_uTrackCount; ++i) {
        if (strcasecmp(m_tracks[i].name.c_str(), record.name.c_str()) != 0) continue;
        if (i < m_uOverrideCount) {
            m_overrides[i].path.Assign(record.configPath.c_str());
            m_overrides[i].value = 0;
        }
        break;
    }
    // Models and lights are cleared before any early return, so a failed load leaves no values
    // from an earlier configuration in them.
    record.arrayModel.Assign("");
    record.traditionalModel.Assign("");
    for (STrackLight& l : record.lights) SetLight(l, 0.0f);
    if (record.configPath.IsEmpty()) return false;
    CConfigDocument doc;
    if (doc.Load(record.configPath.c_str()) != CONFIG_OK) return false;
    record.ReadConfig(doc.FindRoot("Track"));
    return true;
}

bool CTrackListing::LoadListing() {
    Clear();
    CConfigDocument doc;
    if (doc.Load(kListingPath) != CONFIG_OK) return false;
    const XmlElement* root = doc.FindRoot("Tracks");
    for (const XmlElement* e = root ? root->first_node() : nullptr; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !NameIs(e, "Track")) continue;
        const XmlBase* id = Attribute(e, "id");
        if (!id) continue;
        // A full listing ends the loop; the tracks already added are still loaded below.
        if (!AddListedTrack(Text(id))) break;
    }
    bool all = true;
    // The call stands left of && so that it runs for every track, even after one has failed.
    for (u32 i = 0; i < m_uTrackCount; ++i) all = RegisterAndLoadConfig(m_tracks[i]) && all;
    return all;
}

STrackRecord* CTrackListing::FindTrack(const char* name) {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_uTrackCount; ++i)
        if (strcasecmp(m_tracks[i].name.c_str(), name) == 0) return &m_tracks[i];
    return nullptr;
}

STrackRecord* CTrackListing::FindTrackById(i32 id) {
    for (u32 i = 0; i < m_uTrackCount; ++i)
        if (m_tracks[i].id == id) return &m_tracks[i];
    return nullptr;
}

STrackRecord* CTrackListing::GetTrackByIndex(u32 index) { return index < m_uTrackCount ? &m_tracks[index] : nullptr; }

STrackRecord* CTrackListing::CreateTrackRecord(const char* prefixedName) {
    auto* r = new STrackRecord();
    const size_t n = prefixedName ? std::strlen(prefixedName) : 0;
    // A prefix such as "/QBTV/" is six characters long, so "/QBTV/song1" gives "song1". A name of
    // six characters or fewer gives an empty one. The id is not derived and stays -1.
    r->name.Assign(n > 6 ? prefixedName + 6 : "");
    r->folder.Assign("/QBTV/");
    for (STrackLight& l : r->lights) {
        SetLight(l, 0.0f);
        // SetLight leaves alpha at 1, so it is cleared separately.
        l.colour[3] = 0;
    }
    return r;
}

// The listing keeps no pointer to the new record, so the caller must release it with
// DeleteTrackRecord. Loading passes the lights through SetLight again, which puts their alpha back
// to 1.
STrackRecord* CTrackListing::AddTrack(const char* prefixedName, const char* configPath) {
    STrackRecord* r = CreateTrackRecord(prefixedName);
    r->configPath.Assign(configPath ? configPath : "");
    RegisterAndLoadConfig(*r);
    return r;
}

// Only for records from CreateTrackRecord or AddTrack: listed records are elements of m_tracks and
// were not allocated one by one.
void CTrackListing::DeleteTrackRecord(STrackRecord* record) { delete record; }
