#pragma once
// Fixed set lists of the concert mode, read from
// "Audio/AudioTracks/Setlists.xml" as objects of registered classes.
#include "core/containers/pod_array.h"
#include "core/type/type_info.h"
#include "game/payload/content_data.h"

class CSetlistTable {
public:
    static constexpr const char* kPath = "Audio/AudioTracks/Setlists.xml";

    CSetlistTable() = default;
    ~CSetlistTable();
    CSetlistTable(const CSetlistTable&) = delete;
    CSetlistTable& operator=(const CSetlistTable&) = delete;

    // Appends every set list of the file; objects of other classes are
    // freed. A missing or malformed file adds nothing.
    void LoadSetlists(const char* path = kPath);
    // The first set list whose ID equals name, letter case ignored.
    const CLiveSetlist* FindSetlist(const char* name) const;
    u32 Count() const { return m_setlists.Count(); }
    const CLiveSetlist* Get(u32 i) const { return i < m_setlists.Count() ? m_setlists[i] : nullptr; }
    void Clear();

private:
    PodArray<CLiveSetlist*> m_setlists;
};
