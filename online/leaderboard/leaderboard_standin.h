#pragma once
// The least leaderboard service: it takes one request at a time with the
// service's refusal codes, keeps it until told how it ends (Complete), and
// answers the privilege checks of the local users it knows. It installs
// itself, with its own priority checker and adapter list, for the game's
// leaderboard adapters; it outlives every adapter that joined its list.
// The local users it knows are the ones set here and, after them, the
// users the profile registry knows, with the online ids the players'
// services give them.
#include "game/rules/online/leaderboard_service.h"

class CLeaderboardServiceStandIn final : public ILeaderboardService, public IPrivilegeChecks {
public:
    static constexpr u32 kMaxUsers = 4;
    static constexpr u32 kMaxChecks = 16;

    CLeaderboardServiceStandIn();
    ~CLeaderboardServiceStandIn() override;
    CLeaderboardServiceStandIn(const CLeaderboardServiceStandIn&) = delete;
    CLeaderboardServiceStandIn& operator=(const CLeaderboardServiceStandIn&) = delete;

    // Makes this the services the adapters use (until Uninstall or
    // destruction).
    void Install();
    void Uninstall();

    // The privilege value of a registry user (below 2 passes the
    // leaderboard check): no platform here restricts a signed-in profile.
    static constexpr u32 kRegistryPrivilege = 1;

    // A local user with its online id (0: none) and privilege value (below
    // 2 passes the leaderboard check); it stands before the registry's user
    // of that id. False, and nothing kept, when four others are set.
    bool SetUser(u32 userIndex, u64 onlineId, u32 privilege);
    // Forgets the users set here.
    void ClearUsers();
    // The rows a successful read delivers, and the leaderboard's total.
    void SetAnswerRows(u32 count, u32 total) {
        m_uAnswerRows = count;
        m_uAnswerTotal = total;
    }

    // The column bytes every answered row carries (none at first); false,
    // and unchanged, when they do not fit a row.
    bool SetAnswerColumns(const u8* bytes, u32 size);
    // Row i of every answer from now on: this row (rank, user, name and
    // columns) in place of the generated one; false past the row limit.
    bool SetAnswerRow(u32 i, const LeaderboardQueryParams& row);
    void ClearAnswerRows();

    // Ends the request in flight. Success fills a read's destination; a
    // failure carries the error code.
    bool Complete(bool success, i32 errorCode = 0);
    bool HasPending() const { return m_bBusy; }

    // What was asked, for the tests.
    struct SCall {
        u32 kind = 0;
        i32 leaderboardId = -1;
        i32 first = 0;
        i32 count = 0;
        u32 mode = 0;
        u64 score = 0;
        i32 refusal = 0;
        // A write's column bytes as sent.
        u8 columns[LeaderboardQueryParams::kMaxColumnBytes] = {};
        u32 columnBytes = 0;
        // The ranks or scores a list read asked for.
        u64 ids[kMaxRows] = {};
        u32 idCount = 0;
    };
    u32 CallCount() const { return m_uCalls; }
    const SCall& LastCall() const { return m_last; }
    u32 ReleaseCount() const { return m_uReleases; }
    u32 ChecksStarted() const { return m_uChecksStarted; }

    CLeaderboardPriorityChecker& Checker() { return m_checker; }
    CLeaderboardAdapterUpdater& Updater() { return m_updater; }

    // ILeaderboardService
    bool IsBusy() const override { return m_bBusy; }
    void ReleaseResult() override;
    void RequestKind3(CRequestStatus& status, i32 leaderboardId, i32 userIndex, const LeaderboardQueryParams& row,
                      u32 mode) override;
    void RequestKind4(CRequestStatus& status, i32 leaderboardId, i32 first, i32 count,
                      ILeaderboardRowSink& rows) override;
    void RequestKind5(CRequestStatus& status, i32 leaderboardId, const u64* ranks, u32 count,
                      ILeaderboardRowSink& rows) override;
    void RequestKind6(CRequestStatus& status, i32 leaderboardId, i32 userIndex,
                      LeaderboardQueryParams& record) override;
    void RequestKind7(CRequestStatus& status, i32 leaderboardId, i32 userIndex, i32 count,
                      ILeaderboardRowSink& rows) override;
    void RequestKind8(CRequestStatus& status, i32 leaderboardId, const SOnlineUserIdentity* users, u32 count,
                      ILeaderboardRowSink& rows) override;
    void RequestKind8ForUser(CRequestStatus& status, i32 leaderboardId, const u32* userIndices, u32 count,
                             ILeaderboardRowSink& rows) override;
    void RequestKind9(CRequestStatus& status, i32 leaderboardId, u64 id, ILeaderboardRowSink& rows) override;
    void RequestKind10(CRequestStatus& status, i32 leaderboardId, const u64* ids, u32 count,
                       ILeaderboardRowSink& rows) override;
    void RequestKind11(CRequestStatus& status, const u32* leaderboardIds, u32 count, i32 userIndex,
                       ILeaderboardRowSink& rows) override;

    // IPrivilegeChecks
    u32 Start(u32 kind, i32 userIndex) override;
    u32 Poll(u32 handle, SPrivilegeOutcome& outcome) override;
    void End(u32 handle) override;
    u32 OpenChecks() const;

private:
    struct SUser {
        bool known = false;
        u32 user = 0;
        u64 onlineId = 0;
        u32 privilege = 0;
    };
    bool Refuse(CRequestStatus& status, i32 code);
    void Accept(CRequestStatus& status, ILeaderboardRowSink* rows);
    bool HasOnlineId(i32 userIndex) const;
    // The user set here or, failing that, the registry's; false when
    // neither knows it.
    bool FindUser(i32 userIndex, SUser& out) const;
    void Begin(u32 kind, i32 leaderboardId, i32 first, i32 count);

    CRequestResultSource m_source;
    CLeaderboardPriorityChecker m_checker;
    CLeaderboardAdapterUpdater m_updater;
    SLeaderboardServices m_services;
    SUser m_aUsers[kMaxUsers];
    bool m_bBusy = false;
    ILeaderboardRowSink* m_pDestination = nullptr;
    LeaderboardQueryParams* m_pOwnRow = nullptr;
    u32 m_uQueuedWrites = 0;
    u32 m_uAnswerRows = 1;
    u32 m_uAnswerTotal = 1;
    LeaderboardQueryParams m_answerColumns;
    LeaderboardQueryParams m_aAnswerRows[kMaxRows];
    bool m_abAnswerRowSet[kMaxRows] = {};
    u32 m_uCalls = 0;
    u32 m_uReleases = 0;
    SCall m_last;
    struct SCheck {
        bool open = false;
        i32 user = -1;
    } m_aChecks[kMaxChecks];
    u32 m_uChecksStarted = 0;
};
