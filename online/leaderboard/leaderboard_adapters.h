#pragma once
// The adapters the player statistics read their leaderboard rows through:
// each is one local user's single-row adapter. A superstar row is read
// straight from the adapter, as the statistics raise their own error
// dialog; a rivals row goes through a row requester, which raises the
// online-error dialog itself. A delivered row reaches the statistics as
// row bytes: the row base, then the columns as the service sent them.
#include "game/rules/online/leaderboard_row_requester.h"
#include "game/rules/score/leaderboard_rows.h"

#include <optional>

class CLeaderboardRowAdapter final : public ILeaderboardAdapter {
public:
    using Rows = CSingleRowLeaderboardAdapter::Rows;

    CLeaderboardRowAdapter(u32 kind, u32 user) : m_uKind(kind), m_uUser(user) {}
    ~CLeaderboardRowAdapter() override { Remove(m_iPending); }
    CLeaderboardRowAdapter(const CLeaderboardRowAdapter&) = delete;
    CLeaderboardRowAdapter& operator=(const CLeaderboardRowAdapter&) = delete;

    // The query's second field is the dialog word of a failed rivals read,
    // its third the priority; a retry count below 0 retries nothing. -1
    // when nothing was queued; a query refused by a full adapter has
    // already been answered (status 0).
    i32 Queue(const SLeaderboardQuery& query, ILeaderboardAnswerHandler* handler) override;
    // Nothing is answered for a removed query.
    void Remove(i32 query) override;
    // Set once the user's privilege check has ended in failure.
    bool HasPermissionFlag() const override;

    u32 GetKind() const { return m_uKind; }
    u32 GetUser() const { return m_uUser; }
    // Null until the first query.
    const CSingleRowLeaderboardAdapter* GetAdapter() const;
    bool UsesRequester() const { return m_uKind != kSuperstar; }

    // The bytes a statistics row reads: the base, then the columns.
    static void WriteRow(const LeaderboardQueryParams& row, i32 leaderboardId, CLeaderboardRowBuffer& out);

private:
    void OnRows(u32 success, const Rows& rows);

    u32 m_uKind;
    u32 m_uUser;
    ILeaderboardAnswerHandler* m_pHandler = nullptr;
    i32 m_iLeaderboardId = -1;
    i32 m_iPending = -1;
    CLeaderboardRowRequester m_requester;
    std::optional<CSingleRowLeaderboardAdapter> m_adapter;
};

// Makes and destroys the statistics' adapters (ILeaderboardAdapters).
class CLeaderboardAdapterSet final : public ILeaderboardAdapters {
public:
    ~CLeaderboardAdapterSet() override { Uninstall(); }
    // Null for a kind that reads no single row.
    ILeaderboardAdapter* Create(u32 kind, u32 user) override;
    void Destroy(ILeaderboardAdapter* adapter) override;
    void Install() { ILeaderboardAdapters::Install(this); }
    void Uninstall() {
        if (ILeaderboardAdapters::Get() == this) ILeaderboardAdapters::Install(nullptr);
    }
    u32 LiveCount() const { return m_uLive; }

private:
    u32 m_uLive = 0;
};
