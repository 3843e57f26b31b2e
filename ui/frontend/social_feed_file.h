#pragma once
// The social feed's message file: per festival (0 to 3) the messages of the
// band, the fans and the radio, sorted by what they are about (feedback on
// a set by its rating, generic, progress points, upcoming sets). The file
// is outside input: values the records cannot hold are skipped, nothing is
// stored outside them.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"

namespace SocialFeed {

constexpr u32 kFestivals = 4;
constexpr u32 kRatings = 4;
constexpr u32 kSets = 8;
constexpr u32 kSources = 3;
enum ESource : u32 { kBand = 0, kFan = 1, kRadio = 2 };

struct SItem {
    CFixedString<192> text;  // at most 191 characters kept
    u32 icon = 0;
    u8 shown = 0;
};
using ItemList = PodArray<SItem>;

struct SSourceLists {
    ItemList lists[kSources];
    void Clear();
};

struct SFestivalRecord {
    // Feedback by rating (the file fills 0 "Poor", 1 "Average", 2 "Awesome").
    SSourceLists feedback[kRatings][kSets];
    SSourceLists generic;
    SSourceLists progress[kSets];
    SSourceLists upcoming[kSets];
    // Per upcoming set, every item of its three lists in source order.
    PodArray<SItem*> upcomingItems[kSets];

    void Clear();
    // Valid until the upcoming lists change again.
    void BuildUpcoming();
};

struct SSettings {
    bool hasFrequency = false;
    f32 frequency = 0.0f;  // seconds, above 0
    bool hasDisplayTime = false;
    u32 displayTime = 0;
};

// Reads the file's bytes (a UTF-8 byte-order mark is skipped) into the four
// records, appending to their lists and rebuilding the upcoming lists of each
// festival read. False, with nothing added, when the text is not
// well-formed XML or has no root element.
bool Parse(const char* bytes, u32 size, SFestivalRecord* const records[kFestivals], SSettings& settings);

}  // namespace SocialFeed
