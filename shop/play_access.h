#pragma once
// The inventory's play-access answers: whether a song may be played (1) or
// must be paid for (0), from the play-access database the game ships
// (bundle/definitions/playaccess.db, table PlayAccess). Songs the table does
// not list must be paid for. The bank requests the on-demand play makes for
// songs it must pay for are counted here; the channel host hands each on to
// the marketplace as a play-token consumption.
#include "core/base/types.h"

#include <mutex>
#include <string>
#include <unordered_map>

class CPlayAccessTable {
public:
    static constexpr const char* kDefaultPath = "definitions/playaccess.db";

    // Reads the whole table; false (and nothing kept) when the file is
    // missing or is not a play-access database.
    bool Load(const char* path, std::string* error = nullptr);
    bool IsLoaded() const { return m_bLoaded; }
    // 1 when the song may be played, else 0.
    i32 Query(u32 trackId) const;
    u32 GetSongCount() const { return u32(m_access.size()); }

    // A bank request of the given amount (request type 1).
    void QueueBankRequest(u32 amount);
    u32 GetBankRequests() const { return m_uBankRequests; }
    u32 GetBankAmount() const { return m_uBankAmount; }

private:
    mutable std::mutex m_lock;
    std::unordered_map<u32, i32> m_access;
    bool m_bLoaded = false;
    u32 m_uBankRequests = 0;
    u32 m_uBankAmount = 0;
};
