#pragma once
// The online ids of the users signed in on this device: for each local
// profile, the id of the account under which the game is connected to the
// online service, taken when the profile signs in and refreshed when the
// service becomes ready, and a small cache of named records the clients
// store and restore per user. It answers the players' online-id query.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/services/feature_stand_in.h"

#include <mutex>

class IValueStream;

// An object the service can keep for a user: it writes itself into the
// stream or reads itself back, by the stream's direction, and says under
// which name it is kept.
class IUserRecord {
public:
    virtual ~IUserRecord() = default;
    // False when the object does not fit or cannot be read back.
    virtual bool Serialise(IValueStream& stream) = 0;
    virtual const char* GetRecordName() const = 0;
};

class OnlineUserService final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxUsers = 15;
    static constexpr u32 kMaxRecords = 8;  // per user
    static constexpr u32 kRecordBytes = 128;
    // A fresh service holds this one entry until it starts.
    static constexpr u32 kPlaceholderHandle = 0xFFFFFFFEu;

    OnlineUserService();
    ~OnlineUserService() override;
    static OnlineUserService* Find();

    // Adds every signed-in profile that has an account id, then listens to
    // sign-ins, sign-outs and the service becoming ready.
    void Initialise(IAllocPool* heap) override;
    // Stops listening and empties the table.
    void Shutdown() override;

    // The first entry of the handle, in the order added; 0 when none.
    u64 GetUserID(u32 handle) const;
    u32 GetUserCount() const;
    // The profile's display name from the profile registry; false for a
    // handle it does not know. Reads no table and takes no lock.
    bool GetUserName(u32 handle, CString& out) const;
    // Keeps the object's serialised form under its name (letter case
    // ignored) for the first entry of the handle, replacing a record of the
    // same name. False without an entry, when the object does not fit in
    // 128 bytes or when the user already keeps eight other names.
    bool StoreUserRecord(u32 handle, IUserRecord& record);
    // Lets the object read itself from the record of its name; false, the
    // object untouched, without an entry or such a record.
    bool LoadUserRecord(u32 handle, IUserRecord& record);
    u32 GetRecordCount(u32 handle) const;

    // The connected account's id: the online processor online, not
    // connecting, and an account authenticated; otherwise 0.
    static u64 CurrentAccountId();

    // Makes the players' online ids come from the registered service.
    static void InstallPlayerQuery();

private:
    void OnSignedIn(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSigningOut(u32 context, u32 kind, u32 reserved, uptr value);
    void OnReady(u32 context, u32 kind, u32 reserved, uptr value);
    void Add(u32 handle, u64 id);
    void Subscribe(bool on);

    struct SRecord {
        u32 size = 0;
        u8 data[kRecordBytes] = {};
        CFixedString<64> name;
    };
    struct SEntry {
        u32 handle = 0;
        u64 id = 0;
        // In the order stored.
        SRecord records[kMaxRecords];
        u32 recordCount = 0;
    };
    SEntry* FirstEntry(u32 handle);
    mutable std::recursive_mutex m_lock;
    SEntry m_aEntries[kMaxUsers];
    u32 m_uCount = 0;
    bool m_bSubscribed = false;
};
