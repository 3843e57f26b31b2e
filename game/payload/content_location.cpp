#include "game/payload/content_location.h"

#include "game/game.h"
#include "game/payload/content_handle.h"

#include <cctype>

namespace {

// How the file part is formed from the platform, the language and the id.
enum EFilePart : u8 {
    kNone,
    kPlatformLanguageId,  // "%s/%s/%u.far"
    kPlatform,            // the pattern's one "%s" is the platform
    kFixedDirectory,      // the pattern's one "%s" is a fixed directory
    kPlain,               // no placeholder
    kPlatformLanguage,    // "%s/%s/crm.far"
};

struct SAssetType {
    const char* family;
    const char* group;
    u32 version;
    const char* pattern;
    EFilePart form;
    const char* directory;
};

const SAssetType kTypes[ContentLocation::kAssetTypes] = {
    {"ui", "data", 2, "%s/%s/%u.far", kPlatformLanguageId, nullptr},
    {"vantapowers", "data", 2, "%s/vantapower.far", kPlatform, nullptr},
    {"vantapowers", "art", 1, "%s/icon.png", kPlatform, nullptr},
    {"vantapowers", "art", 1, "%s/largeicon.png", kPlatform, nullptr},
    {"highways", "data", 1, "%s/highway.far", kPlatform, nullptr},
    {"highways", "art", 1, "%s/large.img", kPlatform, nullptr},
    {"highways", "art", 1, "%s/medium.img", kPlatform, nullptr},
    {"highways", "art", 1, "%s/small.img", kPlatform, nullptr},
    {"tracks", "video", 1, "%s/video.xml", kFixedDirectory, "mp4"},
    {"tracks", "audio", 1, "%s/audio.wem", kFixedDirectory, "little"},
    {"tracks", "markup", 8, "markup.far", kPlain, nullptr},
    {"tracks", "art", 1, "cover.img", kPlain, nullptr},
    {"playercards", "art", 1, "%s/medium.img", kPlatform, nullptr},
    {"playercards", "art", 1, "%s/small.img", kPlatform, nullptr},
    {"channels", "art", 1, "%s/logo.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/square.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/blurredsquare.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/envelope.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/smallenvelope.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/square.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/large.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/envelope.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/smallenvelope.img", kPlatform, nullptr},
    {"crm", "data", 1, "%s/%s/crm.far", kPlatformLanguage, nullptr},
    {"boosters", "art", 1, "%s/smallicon.img", kPlatform, nullptr},
    {"boosters", "art", 1, "%s/mediumicon.img", kPlatform, nullptr},
    {"misc", "ui", 1, "", kNone, nullptr},
    {"misc", "ui", 1, "", kNone, nullptr},
    {"channels", "art", 1, "%s/rivals.img", kPlatform, nullptr},
};

const char* const kTemplates[2] = {"/streamed_data/assets/%s/%u/%s/v%u/r%u/%s?keyname=%s",
                                   "/streamed_data/assets/%s/%u/%s/v%u/r%u/%s?keyname=%s"};

// "iOS" lower-cased without blanks.
CFixedString<32> PlatformText() {
    CFixedString<32> text;
    for (const char* p = "iOS"; *p; ++p)
        if (*p != ' ') text.AppendChar(char(std::tolower(u8(*p))));
    return text;
}

const char* CurrentLanguage() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetLanguageCode() : "";
}

void GetTrackLocation(CFixedString<260>& out, u32 type, u32 trackId, u32 revision) {
    CFixedString<32> key;
    ContentKeyName::Make(key, 3, i32(trackId));
    ContentLocation::Build(out, type, trackId, 0, key, revision);
}

}  // namespace

namespace ContentLocation {

void BuildFileName(CFixedString<32>& out, u32 assetType, u32 id, const char* language) {
    out.Assign("");
    if (assetType >= kAssetTypes) return;
    const SAssetType& t = kTypes[assetType];
    const CFixedString<32> platform = PlatformText();
    if (!language) language = CurrentLanguage();
    switch (t.form) {
        case kNone: break;
        case kPlatformLanguageId: out.Format(t.pattern, platform.c_str(), language, id); break;
        case kPlatform: out.Format(t.pattern, platform.c_str()); break;
        case kFixedDirectory: out.Format(t.pattern, t.directory); break;
        case kPlain: out.Assign(t.pattern); break;
        case kPlatformLanguage: out.Format(t.pattern, platform.c_str(), language); break;
    }
}

void Build(CFixedString<260>& out, u32 assetType, u32 id, u32 variant, const CFixedString<32>& keyName,
           u32 revision, const char* language) {
    CFixedString<32> file;
    BuildFileName(file, assetType, id, language);
    const bool known = assetType < kAssetTypes;
    out.Format(kTemplates[variant & 1], known ? kTypes[assetType].family : "", id,
               known ? kTypes[assetType].group : "", known ? kTypes[assetType].version : 0u, revision, file.c_str(),
               keyName.c_str());
}

void GetTrackCoverLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackCover, trackId, revision);
}
void GetTrackVideoLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackVideo, trackId, revision);
}
void GetTrackAudioLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackAudio, trackId, revision);
}
void GetTrackMarkupLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackMarkup, trackId, revision);
}

}  // namespace ContentLocation
