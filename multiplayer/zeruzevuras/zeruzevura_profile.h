#pragma once
// The zeruzevura profile: the statistical model of how one player plays,
// kept in that player's online user storage and read by every other
// player's game. The record is the game's skill model in its stored form
// (game/rules/zeruzevura_model.h); here are its paths, the reader and the
// writer that move it through the online file transfer helper, and the
// profile store the game's model holders use.
#include "game/rules/zeruzevura_model.h"
#include "multiplayer/online_file_transfer_helper.h"

#include <memory>

class CZeruzevuraProfile : public SZeruzevuraSkillModel {
public:
    static constexpr u32 kBytes = kPackedSize;
    static constexpr const char* kTouchPrefix = "Touch";

    // How stored bytes read.
    enum ELoad : u32 {
        kLoaded = 0,
        // Not a whole record: nothing taken.
        kWrongSize = 1,
        // A record of another format version: taken, but to be treated as
        // missing (IsCurrentVersion is false).
        kOtherVersion = 2,
    };

    CZeruzevuraProfile() = default;
    // A fresh profile drawn from the seed.
    explicit CZeruzevuraProfile(u32 seed) { Initialise(seed); }

    void Initialise(u32 seed) { Reset(seed); }
    bool IsCurrentVersion() const { return IsValid(); }

    // Reads stored bytes into a model; a wrong size leaves it as it was.
    static ELoad Load(const u8* data, u64 size, SZeruzevuraSkillModel& out);
    ELoad Load(const u8* data, u64 size) { return Load(data, size, *this); }

    // "Touch" for a touch-screen player, else empty.
    static const char* PrefixFor(bool touchScreen) { return touchScreen ? kTouchPrefix : ""; }
    // "/UserStorage/<prefix>ZeruzevuraProfile?userid=<id>", backslashes made
    // forward slashes; the write path adds "&visibility=public".
    static CFixedString<260> ReadPath(const char* prefix, u64 userId);
    static CFixedString<260> WritePath(const char* prefix, u64 userId);

    // A profile read ending with 2, 3, 5, 7 or 9 failed; every other code
    // counts as a success.
    static bool IsFailedTransfer(u32 code);
    // Neither the null id (nobody signed in) nor the invalid one.
    static bool IsOwnerId(u64 userId);
};

// Reads one user's profile. The bytes land in a buffer of the reader's own
// and reach the destination only when a whole record arrived, so a failed
// or short download leaves the destination as it was.
class CZeruzevuraProfileReader {
public:
    static constexpr u32 kCallerWord = 1;
    // A byte beyond the record shows a file longer than a profile.
    static constexpr u32 kBufferBytes = CZeruzevuraProfile::kBytes + 1;

    CZeruzevuraProfileReader(const char* prefix, u64 userId);
    ~CZeruzevuraProfileReader();
    CZeruzevuraProfileReader(const CZeruzevuraProfileReader&) = delete;
    CZeruzevuraProfileReader& operator=(const CZeruzevuraProfileReader&) = delete;

    // 0 and nothing started for no owner or while a read runs; 32 when the
    // helper holds 32 requests (the read then ends at once as failed, 9);
    // else 1 with the read under way. Without a helper the read fails (9).
    u32 Read(SZeruzevuraSkillModel* destination);
    // The last result code; 1 when no read runs, else 0.
    u32 Poll(u32& code) const;
    // Drops the reader's transfers from the helper, cancelling their file
    // requests; the read ends as cancelled (4).
    void Cancel();

    bool IsBusy() const { return m_bBusy; }
    u32 GetLastResult() const { return m_uResult; }
    u64 GetUserId() const { return m_uUserId; }
    const char* GetPrefix() const { return m_szPrefix.c_str(); }
    const char* GetPath() const { return m_szPath.c_str(); }

private:
    void OnDone(u32 status, u64 transferred);

    CFixedString<260> m_szPrefix;
    u64 m_uUserId;
    CFixedString<260> m_szPath;
    SZeruzevuraSkillModel* m_pDestination = nullptr;
    std::unique_ptr<u8[]> m_pBuffer;
    SFileBuffer m_tBuffer;
    bool m_bBusy = false;
    u32 m_uResult = 0;
};

// Uploads the signed-in player's own profile, as a copy, so the caller may
// go on changing its model while the upload runs.
class CZeruzevuraProfileWriter {
public:
    static constexpr u32 kCallerWord = 2;

    explicit CZeruzevuraProfileWriter(const char* prefix);
    ~CZeruzevuraProfileWriter();
    CZeruzevuraProfileWriter(const CZeruzevuraProfileWriter&) = delete;
    CZeruzevuraProfileWriter& operator=(const CZeruzevuraProfileWriter&) = delete;

    // For the online user of the game's primary local player; 0 when there
    // is none, a write already runs or the helper cannot take it.
    u32 Write(const SZeruzevuraSkillModel& profile);
    // The same for a known user id.
    u32 WriteAs(const SZeruzevuraSkillModel& profile, u64 userId);
    void Cancel();

    bool IsBusy() const { return m_bBusy; }
    // The status of the last upload that ended (0 done).
    u32 GetLastStatus() const { return m_uStatus; }
    const char* GetPath() const { return m_szPath.c_str(); }
    const u8* GetBytes() const { return m_aBytes; }

private:
    void OnDone(u32 status, u64 transferred);

    CFixedString<260> m_szPrefix;
    CFixedString<260> m_szPath;
    u8 m_aBytes[CZeruzevuraProfile::kBytes] = {};
    SFileBuffer m_tBuffer;
    bool m_bBusy = false;
    u32 m_uStatus = 0;
};

// The online user storage the game's model holders download from and
// upload to, over the file transfer helper. A download is done only when a
// whole record arrived; a missing file, a failure or a short file fail it.
class CZeruzevuraProfileStore final : public IZeruzevuraProfileStore {
public:
    static constexpr u32 kSlots = 8;

    CZeruzevuraProfileStore() = default;
    ~CZeruzevuraProfileStore() override;
    CZeruzevuraProfileStore(const CZeruzevuraProfileStore&) = delete;
    CZeruzevuraProfileStore& operator=(const CZeruzevuraProfileStore&) = delete;

    u32 StartDownload(const char* path) override;
    u32 Poll(u32 handle, std::string& bytes) override;
    // False when every slot is taken, the helper cannot take it, or the
    // bytes are not one record.
    bool Upload(const char* path, const std::string& bytes) override;
    // Transfers still running.
    u32 GetActiveCount() const;

private:
    struct SSlot {
        enum EState : u32 { kFree, kDownloading, kUploading, kEnded };
        CZeruzevuraProfileStore* m_pOwner = nullptr;
        EState m_eState = kFree;
        u32 m_uHandle = 0;
        u32 m_uStatus = 0;
        u64 m_uMoved = 0;
        CFixedString<260> m_szPath;
        u8 m_aBytes[CZeruzevuraProfileReader::kBufferBytes] = {};
        void OnDone(u32 status, u64 transferred);
    };
    SSlot* Take();
    SSlot* Find(u32 handle);
    bool Hand(SSlot& slot, const char* path, u64 size, bool upload);
    void Drop(SSlot& slot);

    SSlot m_aSlots[kSlots];
    u32 m_uNextHandle = 1;
};

namespace ZeruzevuraTransfers {
// Drops every entry of the helper for this path and buffer, asking a
// running one's file request to cancel; the number dropped.
u32 CancelMatching(const char* path, const void* buffer);
}  // namespace ZeruzevuraTransfers
