// The rows of a stats read as the lobby answers them: a type-tagged results
// section (count, total, records) read by the leaderboard service's read
// proxy into a page of one of the game's row classes, plainly or through
// the pairs of a multi-board read. The first byte picks the row class (bits
// 0-3) and the multi-board form (bit 7). No page may hold more rows than it
// has room for or a name past 63 characters, the read must stay inside the
// reply, and a row taken must read back from what it writes the values it
// writes.
#include "game/rules/online/leaderboard_adapter.h"
#include "game/rules/vip_status.h"
#include "multiplayer/player_rating.h"
#include "online/leaderboard/leaderboard_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr u32 kPage = 8;
constexpr u32 kResults = 100;
constexpr u32 kColumnBytes = 512;

bool Accept(void*) { return true; }

// The row's columns written, read back into a fresh row and written again:
// the two writes must agree.
template <class Row>
void CheckRoundTrip(const Row& taken) {
    Row row = taken;
    u8 first[kColumnBytes];
    CLeaderboardFixedBuffer out(first, kColumnBytes);
    CLeaderboardBufferVisitor writer(out, false);
    if (!row.Serialize(writer)) return;
    const u32 size = out.getDataSize();
    CLeaderboardFixedBuffer in(first, size);
    in.setWritePosition(first + size);
    CLeaderboardBufferVisitor reader(in, true);
    Row back;
    if (!back.Serialize(reader)) abort();
    u8 second[kColumnBytes];
    CLeaderboardFixedBuffer again(second, kColumnBytes);
    CLeaderboardBufferVisitor rewriter(again, false);
    if (!back.Serialize(rewriter) || again.getDataSize() != size || std::memcmp(first, second, size) != 0) abort();
}

template <class Row>
void Read(lkByteBuffer& reply, bool boards) {
    CLeaderboardRowSet<Row, kPage> page;
    CLeaderboardReadProxy proxy;
    proxy.Begin(&page, 7, &Accept, nullptr);
    std::unique_ptr<CLeaderboardBoardPair[]> pairs(new CLeaderboardBoardPair[kResults]);
    lkTaskResult* results[kResults];
    for (u32 i = 0; i < kResults; ++i) {
        pairs[i].setRow(&proxy);
        pairs[i].m_pProxy = &proxy;
        results[i] = boards ? static_cast<lkTaskResult*>(&pairs[i]) : static_cast<lkTaskResult*>(&proxy);
    }
    lkRemoteTask task;
    task.setTaskResultPointers(results, kResults);
    task.deserializeResults(reply);
    proxy.End();
    if (reply.getReadPosition() < reply.getData() || reply.getReadPosition() > reply.getWritePosition()) abort();
    if (page.Count() > kPage) abort();
    for (u32 i = 0; i < page.Count(); ++i) {
        if (page[i].m_szUserName.Length() > 63 || page[i].m_szUserName.c_str()[page[i].m_szUserName.Length()] != 0)
            abort();
        if (!boards && page[i].m_uLeaderboardId != 7) abort();
        CheckRoundTrip(page[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const u32 bodySize = u32(size - 1);
    lkReference<lkTaskByteBuffer> reply = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) reply->writeBytes(data + 1, bodySize);
    const bool boards = (data[0] & 0x80) != 0;
    switch (data[0] & 15) {
        case 0: Read<CLeaderboardQuery>(*reply, boards); break;
        case 1: Read<CLeaderboardRowsQuery>(*reply, boards); break;
        case 2: Read<CLeaderboardColumnsRow>(*reply, boards); break;
        case 3: Read<CSuperstarLeaderboardRow>(*reply, boards); break;
        case 4: Read<CRivalResultsLeaderboardRow>(*reply, boards); break;
        case 5: Read<CArenaSeasonLeaderboardRow>(*reply, boards); break;
        case 6: Read<CArenaLifetimeLeaderboardRow>(*reply, boards); break;
        case 7: Read<CVIPLeaderboardRow>(*reply, boards); break;
        case 8: Read<CRatingLeaderboardRow>(*reply, boards); break;
        default: Read<LeaderboardQueryParams>(*reply, boards); break;
    }
    return 0;
}
