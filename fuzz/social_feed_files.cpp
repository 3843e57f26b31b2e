// Social feed message files read from their bytes into the four festival
// records, twice (a load again adds to what the first left), with every
// upcoming reference checked to point into its own record.
#include "ui/frontend/social_feed_file.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 1u << 16) return 0;
    auto records = std::make_unique<SocialFeed::SFestivalRecord[]>(SocialFeed::kFestivals);
    SocialFeed::SFestivalRecord* const into[] = {&records[0], &records[1], &records[2], &records[3]};
    SocialFeed::SSettings settings;
    for (int pass = 0; pass < 2; ++pass)
        SocialFeed::Parse(reinterpret_cast<const char*>(data), u32(size), into, settings);
    for (u32 f = 0; f < SocialFeed::kFestivals; ++f)
        for (u32 set = 0; set < SocialFeed::kSets; ++set) {
            u32 total = 0;
            for (const SocialFeed::ItemList& l : records[f].upcoming[set].lists) total += l.Count();
            if (records[f].upcomingItems[set].Count() != total) std::abort();
            u32 at = 0;
            for (const SocialFeed::ItemList& l : records[f].upcoming[set].lists)
                for (const SocialFeed::SItem& item : l)
                    if (records[f].upcomingItems[set][at++] != &item) std::abort();
        }
    return 0;
}
