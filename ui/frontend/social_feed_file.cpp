/*
 * Turns the feed's XML text into festival records and settings owned by the caller. Parse finds
 * the root element, takes two optional attributes from it and hands each indexed Festival to
 * ReadFestival, which works down through ReadIndexed and ReadSources to the item lists. Elements
 * with an unknown name or index are passed over, so one odd entry does not cost the rest. Items
 * are appended, so a caller that wants a fresh load clears the records first.
 */
#include "ui/frontend/social_feed_file.h"

#include "core/xml/xml_memory_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace SocialFeed {

void SSourceLists::Clear() {
    for (ItemList& l : lists) l.Release();
}

void SFestivalRecord::Clear() {
    for (auto& rating : feedback)
        for (SSourceLists& s : rating) s.Clear();
    generic.Clear();
    for (SSourceLists& s : progress) s.Clear();
    for (SSourceLists& s : upcoming) s.Clear();
    // These arrays point into the upcoming lists released above, so they must go with them or they
    // would hold dangling pointers.
    for (auto& p : upcomingItems) p.Release();
}

// Flattens each set's three lists into one array of addresses. A set with two Band items, no Fan
// item and one Radio item gives Band, Band, Radio. Emptying the array first lets this run again
// without duplicates.
void SFestivalRecord::BuildUpcoming() {
    for (u32 set = 0; set < kSets; ++set) {
        upcomingItems[set].Clear();
        for (ItemList& list : upcoming[set].lists)
            for (SItem& item : list) upcomingItems[set].PushBack(&item);
    }
}

namespace {

using Node = rapidxml::xml_node<char>;

// The type test keeps text, comments and other non-element nodes from matching.
bool Named(const Node* n, const char* name) { return n->type() == rapidxml::node_element && !std::strcmp(n->name(), name); }

const char* Attribute(const Node* n, const char* name) {
    const rapidxml::xml_attribute<char>* a = n->first_attribute(name);
    return a ? a->value() : nullptr;
}

// A decimal index below limit, the whole text.
bool Index(const Node* n, u32 limit, u32& out) {
    const char* text = Attribute(n, "index");
    // strtoul would take leading blanks and a sign, so the first character must already be a
    // digit.
    if (!text || *text < '0' || *text > '9') return false;
    // strtoul sets errno on overflow but never resets it, so an old error would otherwise reject a
    // good index.
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    // With a limit of 8, "7" passes, "8" is out of range and "7x" fails because the parse stops at
    // the x.
    if (errno || *end || v >= limit) return false;
    out = u32(v);
    return true;
}

// Null text, as from a missing attribute, skips the loop and counts as an unknown name; out is
// then left untouched.
bool Named(const char* text, const char* const* names, u32 count, u32& out) {
    for (u32 i = 0; text && i < count; ++i)
        if (!std::strcmp(text, names[i])) {
            out = i;
            return true;
        }
    return false;
}

void ReadSources(const Node* parent, SSourceLists& into) {
    static const char* const kSourceNames[kSources] = {"Band", "Fan", "Radio"};
    for (const Node* s = parent->first_node(); s; s = s->next_sibling()) {
        u32 source = 0;
        if (!Named(s, "Source") || !Named(Attribute(s, "index"), kSourceNames, kSources, source)) continue;
        for (const Node* v = s->first_node(); v; v = v->next_sibling()) {
            if (!Named(v, "Value")) continue;
            SItem item;
            item.text.Assign(v->value());
            const char* icon = Attribute(v, "icon");
            // A missing icon, or one that does not begin with a number, becomes 0.
            item.icon = icon ? u32(std::strtoul(icon, nullptr, 10)) : 0;
            into.lists[source].PushBack(item);
        }
    }
}

// "Set" or "ProgressPoint" children by their index.
void ReadIndexed(const Node* parent, const char* childName, SSourceLists (&into)[kSets]) {
    for (const Node* c = parent->first_node(); c; c = c->next_sibling()) {
        u32 index = 0;
        if (Named(c, childName) && Index(c, kSets, index)) ReadSources(c, into[index]);
    }
}

void ReadFestival(const Node* festival, SFestivalRecord& record) {
    static const char* const kRatingNames[] = {"Poor", "Average", "Awesome"};
    for (const Node* part = festival->first_node(); part; part = part->next_sibling()) {
        if (Named(part, "Feedback")) {
            for (const Node* r = part->first_node(); r; r = r->next_sibling()) {
                u32 rating = 0;
                if (Named(r, "Rating") && Named(Attribute(r, "index"), kRatingNames, 3, rating))
                    ReadIndexed(r, "Set", record.feedback[rating]);
            }
        } else if (Named(part, "Generic")) {
            ReadSources(part, record.generic);
        } else if (Named(part, "Progress")) {
            ReadIndexed(part, "ProgressPoint", record.progress);
        } else if (Named(part, "Upcoming")) {
            ReadIndexed(part, "Set", record.upcoming);
        }
    }
    // Runs once all parts are read, since an append to an upcoming list can move the items the
    // pointers refer to.
    record.BuildUpcoming();
}

}  // namespace

bool Parse(const char* bytes, u32 size, SFestivalRecord* const records[kFestivals], SSettings& settings) {
    if (!bytes || !size) return false;
    XmlDocument doc;
    // The document copies the bytes: the caller's buffer stays as it is.
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) return false;
    const Node* root = nullptr;
    // The first element is the root; a declaration or comment before it is passed over.
    for (const Node* n = doc.first_node(); n && !root; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) root = n;
    if (!root) return false;

    // Text that is not a number reads as 0 and is refused below, so the settings keep what the
    // caller put in them.
    if (const char* f = Attribute(root, "frequency")) {
        const f32 v = std::strtof(f, nullptr);
        // An interval of zero or less would stall the feed for good.
        if (std::isfinite(v) && v > 0.0f) {
            settings.hasFrequency = true;
            settings.frequency = v;
        }
    }
    if (const char* d = Attribute(root, "displayTime")) {
        settings.hasDisplayTime = true;
        settings.displayTime = u32(std::strtoul(d, nullptr, 10));
    }
    for (const Node* f = root->first_node(); f; f = f->next_sibling()) {
        u32 index = 0;
        // A null record skips its festival. A repeated index appends to the same record and
        // rebuilds its pointers.
        if (Named(f, "Festival") && Index(f, kFestivals, index) && records[index]) ReadFestival(f, *records[index]);
    }
    return true;
}

}  // namespace SocialFeed
