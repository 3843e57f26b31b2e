/*
 * Plays the leaderboard service from memory: a request is recorded, tested and then either refused
 * at once or held until Complete or ReleaseResult ends it. Each RequestKind method runs Begin
 * first, so refused calls are counted and recorded too, then its tests in a fixed order, then
 * Accept. While a request is held, m_pDestination marks a read into a sink, m_pOwnRow a read into
 * one record, and both null a write. The answer rows and columns are read at completion, so they
 * can still be changed after the request was accepted. Privilege checks run apart from this,
 * through Start, Poll and End.
 */
#include "online/leaderboard/leaderboard_standin.h"

#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"

#include <cstdio>

// The service list holds plain pointers to this object and its members, so it is valid just as
// long as the object lives. Nothing is published until Install.
CLeaderboardServiceStandIn::CLeaderboardServiceStandIn() {
    m_services.service = this;
    m_services.checker = &m_checker;
    m_services.updater = &m_updater;
    m_services.privileges = this;
}

// LeaderboardServices may still hold the address of m_services, which dies with this object.
CLeaderboardServiceStandIn::~CLeaderboardServiceStandIn() { Uninstall(); }

void CLeaderboardServiceStandIn::Install() { LeaderboardServices::Install(&m_services); }

// Takes back just its own registration: if another list was installed since, that one stays.
void CLeaderboardServiceStandIn::Uninstall() {
    if (LeaderboardServices::Get() == &m_services) LeaderboardServices::Install(nullptr);
}

// A user already known is updated in its slot, so this works even when all four slots are taken. A
// new user goes into the first free slot.
bool CLeaderboardServiceStandIn::SetUser(u32 userIndex, u64 onlineId, u32 privilege) {
    SUser* free = nullptr;
    for (SUser& u : m_aUsers) {
        if (u.known && u.user == userIndex) {
            u = {true, userIndex, onlineId, privilege};
            return true;
        }
        if (!u.known && !free) free = &u;
    }
    if (!free) return false;
    *free = {true, userIndex, onlineId, privilege};
    return true;
}

void CLeaderboardServiceStandIn::ClearUsers() {
    for (SUser& u : m_aUsers) u = SUser();
}

bool CLeaderboardServiceStandIn::FindUser(i32 userIndex, SUser& out) const {
    // -1 names nobody, whoever else is known.
    if (userIndex == -1) return false;
    // Users set here win over the registry, so a test can give a signed-in profile another online
    // id or privilege.
    for (const SUser& u : m_aUsers) {
        if (u.known && u.user == u32(userIndex)) {
            out = u;
            return true;
        }
    }
    if (!UserProfileRegistry::Get().FindById(u32(userIndex))) return false;
    out = {true, u32(userIndex), CPlayerServices::Get().GetOnlineUserId(u32(userIndex)), kRegistryPrivilege};
    return true;
}

bool CLeaderboardServiceStandIn::HasOnlineId(i32 userIndex) const {
    SUser u;
    return FindUser(userIndex, u) && u.onlineId != 0;
}

// Leaves the request in flight, if there is one, untouched. Begin must have run before, since it
// resets m_last and would wipe the code noted here.
bool CLeaderboardServiceStandIn::Refuse(CRequestStatus& status, i32 code) {
    status.Refuse(code);
    m_last.refusal = code;
    return true;
}

// The meaning of first depends on the kind: the first rank for 4, the user index for 3, 6, 7 and
// 11.
void CLeaderboardServiceStandIn::Begin(u32 kind, i32 leaderboardId, i32 first, i32 count) {
    ++m_uCalls;
    m_last = SCall();
    m_last.kind = kind;
    m_last.leaderboardId = leaderboardId;
    m_last.first = first;
    m_last.count = count;
}

// Keeps the address of the sink, not its rows, so the sink must live until Complete or
// ReleaseResult. A null sink stands for a write or an own-row read.
void CLeaderboardServiceStandIn::Accept(CRequestStatus& status, ILeaderboardRowSink* rows) {
    status.Clear();
    m_bBusy = true;
    m_pDestination = rows;
    m_source.Bind(nullptr, status);
}

bool CLeaderboardServiceStandIn::SetAnswerColumns(const u8* bytes, u32 size) {
    return m_answerColumns.SetColumns(bytes, size);
}

// False when nothing is in flight. On failure the sink and the own record are not touched, not
// even cleared; on success errorCode is ignored.
bool CLeaderboardServiceStandIn::Complete(bool success, i32 errorCode) {
    if (!m_bBusy) return false;
    if (success && m_pDestination) {
        m_pDestination->Clear();
        for (u32 i = 0; i < m_uAnswerRows; ++i) {
            LeaderboardQueryParams* row = m_pDestination->AddRow();
            // A full sink ends the rows early, but the total is still set: with 3 answer rows, a
            // total of 100 and room for 2, the caller gets 2 rows and a total of 100.
            if (!row) break;
            row->m_uValue = i + 1;
            char name[32];
            std::snprintf(name, sizeof name, "Row %u", i + 1);
            row->m_szName.Assign(name);
            row->SetColumns(m_answerColumns.m_auColumns, m_answerColumns.m_uColumnBytes);
            // The answer count may exceed kMaxRows, so the index is tested before the arrays are
            // read; rows past the limit keep the generated rank, name and columns.
            if (i < kMaxRows && m_abAnswerRowSet[i]) {
                const LeaderboardQueryParams& given = m_aAnswerRows[i];
                row->m_uValue = given.m_uValue;
                row->m_user = given.m_user;
                row->m_szName = given.m_szName;
                row->SetRange(given.GetRange());
                row->SetColumns(given.m_auColumns, given.m_uColumnBytes);
            }
        }
        m_pDestination->SetTotal(m_uAnswerTotal);
    }
    if (success && m_pOwnRow)
        m_pOwnRow->SetColumns(m_answerColumns.m_auColumns, m_answerColumns.m_uColumnBytes);
    // A write is known by both pointers being null, so this must run before they are reset below.
    if (!m_pDestination && !m_pOwnRow && m_uQueuedWrites) --m_uQueuedWrites;
    m_bBusy = false;
    m_pDestination = nullptr;
    m_pOwnRow = nullptr;
    return success ? m_source.CompleteSuccess(true) : m_source.CompleteFailure(errorCode);
}

// The call is counted even when nothing is in flight.
void CLeaderboardServiceStandIn::ReleaseResult() {
    ++m_uReleases;
    if (!m_bBusy) return;
    // The dropped request ends for whoever still follows it.
    m_source.CompleteFailure(13);
    if (!m_pDestination && !m_pOwnRow && m_uQueuedWrites) --m_uQueuedWrites;
    m_bBusy = false;
    m_pDestination = nullptr;
    m_pOwnRow = nullptr;
}

// A write tests for a busy service last, while the reads test it first: during another request, a
// user without an online id gets kRefusedNoOnlineId here but kRefusedBusy from RequestKind6.
void CLeaderboardServiceStandIn::RequestKind3(CRequestStatus& status, i32 leaderboardId, i32 userIndex,
                                              const LeaderboardQueryParams& row, u32 mode) {
    Begin(3, leaderboardId, userIndex, 0);
    // Modes 0 to 3 are recorded as given, anything above as 2: mode 7 becomes 2, mode 3 stays 3.
    m_last.mode = mode > 3 ? 2 : mode;
    m_last.score = row.GetRange();
    m_last.columnBytes = row.m_uColumnBytes;
    for (u32 i = 0; i < row.m_uColumnBytes; ++i) m_last.columns[i] = row.m_auColumns[i];
    if (m_uQueuedWrites >= kMaxQueuedWrites) return void(Refuse(status, kRefusedTooMany));
    if (!HasOnlineId(userIndex)) return void(Refuse(status, kRefusedNoOnlineId));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    ++m_uQueuedWrites;
    Accept(status, nullptr);
}

void CLeaderboardServiceStandIn::RequestKind4(CRequestStatus& status, i32 leaderboardId, i32 first, i32 count,
                                              ILeaderboardRowSink& rows) {
    Begin(4, leaderboardId, first, count);
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    // A negative count is caught before the cast to u32. A count of 0 passes, unlike in the reads
    // by a list of users or scores.
    if (count < 0 || rows.Capacity() < u32(count)) return void(Refuse(status, kRefusedCapacity));
    if (u32(count) > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind6(CRequestStatus& status, i32 leaderboardId, i32 userIndex,
                                              LeaderboardQueryParams& record) {
    Begin(6, leaderboardId, userIndex, 1);
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (!HasOnlineId(userIndex)) return void(Refuse(status, kRefusedNoOnlineId));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, nullptr);
    // Set after Accept, so a refused request leaves no record behind. The record must outlive the
    // request, as Complete writes the columns into it.
    m_pOwnRow = &record;
}

void CLeaderboardServiceStandIn::RequestKind7(CRequestStatus& status, i32 leaderboardId, i32 userIndex, i32 count,
                                              ILeaderboardRowSink& rows) {
    Begin(7, leaderboardId, userIndex, count);
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (count < 0 || rows.Capacity() < u32(count)) return void(Refuse(status, kRefusedCapacity));
    if (u32(count) > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (!HasOnlineId(userIndex)) return void(Refuse(status, kRefusedNoOnlineId));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind8(CRequestStatus& status, i32 leaderboardId,
                                              const SOnlineUserIdentity* users, u32 count, ILeaderboardRowSink& rows) {
    Begin(8, leaderboardId, 0, i32(count));
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (count == 0 || rows.Capacity() < count) return void(Refuse(status, kRefusedCapacity));
    if (count > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    // One id of 0 refuses the whole list. The count was limited above, before the list is read.
    for (u32 i = 0; i < count; ++i)
        if (users[i].m_uId == 0) return void(Refuse(status, kRefusedNoOnlineId));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind8ForUser(CRequestStatus& status, i32 leaderboardId,
                                                     const u32* userIndices, u32 count, ILeaderboardRowSink& rows) {
    // Recorded as 81 to tell it from the read by online ids, which is recorded as 8.
    Begin(81, leaderboardId, count ? i32(userIndices[0]) : -1, i32(count));
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (count == 0 || rows.Capacity() < count) return void(Refuse(status, kRefusedCapacity));
    if (count > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    for (u32 i = 0; i < count; ++i)
        if (!HasOnlineId(i32(userIndices[i]))) return void(Refuse(status, kRefusedNoOnlineId));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind9(CRequestStatus& status, i32 leaderboardId, u64 id,
                                              ILeaderboardRowSink& rows) {
    Begin(9, leaderboardId, 0, 1);
    m_last.score = id;
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

// The row shows up only when the answer count reaches it: row 2 needs a count of at least 3.
bool CLeaderboardServiceStandIn::SetAnswerRow(u32 i, const LeaderboardQueryParams& row) {
    if (i >= kMaxRows) return false;
    m_aAnswerRows[i] = row;
    m_abAnswerRowSet[i] = true;
    return true;
}

// Only the marks go; the stored rows stay but are not used until set again.
void CLeaderboardServiceStandIn::ClearAnswerRows() {
    for (u32 i = 0; i < kMaxRows; ++i) m_abAnswerRowSet[i] = false;
}

void CLeaderboardServiceStandIn::RequestKind5(CRequestStatus& status, i32 leaderboardId, const u64* ranks,
                                              u32 count, ILeaderboardRowSink& rows) {
    Begin(5, leaderboardId, 0, i32(count));
    // Runs before the count is tested, so it stops at kMaxRows itself to stay inside m_last.ids. A
    // null list records no ids.
    for (u32 i = 0; ranks && i < count && i < kMaxRows; ++i) m_last.ids[m_last.idCount++] = ranks[i];
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (rows.Capacity() < count) return void(Refuse(status, kRefusedCapacity));
    if (count > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind10(CRequestStatus& status, i32 leaderboardId, const u64* ids, u32 count,
                                               ILeaderboardRowSink& rows) {
    Begin(10, leaderboardId, 0, i32(count));
    for (u32 i = 0; ids && i < count && i < kMaxRows; ++i) m_last.ids[m_last.idCount++] = ids[i];
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (count == 0 || rows.Capacity() < count) return void(Refuse(status, kRefusedCapacity));
    if (count > kMaxRows) return void(Refuse(status, kRefusedTooMany));
    if (leaderboardId == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

void CLeaderboardServiceStandIn::RequestKind11(CRequestStatus& status, const u32* leaderboardIds, u32 count,
                                               i32 userIndex, ILeaderboardRowSink& rows) {
    // With several boards only the first is recorded; an empty list records -1.
    Begin(11, count ? i32(leaderboardIds[0]) : -1, userIndex, i32(count));
    if (m_bBusy) return void(Refuse(status, kRefusedBusy));
    if (!HasOnlineId(userIndex)) return void(Refuse(status, kRefusedNoOnlineId));
    for (u32 i = 0; i < count; ++i)
        if (i32(leaderboardIds[i]) == -1) return void(Refuse(status, kRefusedBadLeaderboard));
    Accept(status, &rows);
}

// The handle is the slot number plus one, so that 0 can mean that all 16 slots are open: slot 2
// gives handle 3. The user is not looked up until Poll.
u32 CLeaderboardServiceStandIn::Start(u32, i32 userIndex) {
    for (u32 i = 0; i < kMaxChecks; ++i) {
        if (m_aChecks[i].open) continue;
        m_aChecks[i] = {true, userIndex};
        ++m_uChecksStarted;
        return i + 1;
    }
    return 0;
}

// The user is looked up on each poll, so a SetUser in between changes the answer. Polling leaves
// the check open; only End frees its slot.
u32 CLeaderboardServiceStandIn::Poll(u32 handle, SPrivilegeOutcome& outcome) {
    if (handle == 0 || handle > kMaxChecks || !m_aChecks[handle - 1].open) return kFailed;
    SUser user;
    if (!FindUser(m_aChecks[handle - 1].user, user)) {
        outcome.m_szErrorText.Assign("STR_NO_USER");
        return kFailed;
    }
    // The value is handed out for a denied user as well: privilege 1 passes, 2 fails with the
    // value 2.
    outcome.m_uValue = user.privilege;
    if (user.privilege < 2) return kPassed;
    outcome.m_szErrorText.Assign("STR_PRIVILEGE_DENIED");
    return kFailed;
}

// Handle 0 and handles past the last slot are ignored. Once ended, the same handle number can be
// given out again by Start.
void CLeaderboardServiceStandIn::End(u32 handle) {
    if (handle && handle <= kMaxChecks) m_aChecks[handle - 1].open = false;
}

u32 CLeaderboardServiceStandIn::OpenChecks() const {
    u32 n = 0;
    for (const SCheck& c : m_aChecks) n += c.open ? 1u : 0u;
    return n;
}
