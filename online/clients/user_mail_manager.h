#pragma once
// The local player's mail from other users, kept in a store of up to 200,
// and lists of mail ids handed to the mail service. Receiving runs in two
// requests, the headers of the mails not yet held and then their bodies;
// every request the manager starts goes through one task handle and is
// given up after 7 seconds. The friends feature updates it once per frame
// while the online service is online. Game-loop thread.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"
#include "online/remote_task_handle.h"
#include "online/sdk/services/lk_mail_body.h"
#include "online/sdk/services/lk_messaging.h"

class lkMessaging;

// One stored mail.
struct UserMail {
    static constexpr u32 kBodySize = 256;

    CFixedString<64> m_szSenderName;
    CCorventUserID m_tSenderId;
    u8 m_aBody[kBodySize] = {};
    // The bytes of the body that came, never more than kBodySize.
    u32 m_uBodyLength = 0;
    // 1 once the mail is stored.
    u32 m_uStored = 0;
};

class UserMailManager {
public:
    static constexpr u32 kMaxMails = 200;
    static constexpr f32 kRequestTimeoutSeconds = 7.0f;

    enum EState : u32 {
        STATE_IDLE = 0,
        STATE_ID_LIST = 1,
        STATE_HEADERS = 2,
        STATE_BODIES = 3,
    };

    UserMailManager() = default;
    // Cancels what is running: the SDK would otherwise fill records that are
    // gone.
    ~UserMailManager();
    UserMailManager(const UserMailManager&) = delete;
    UserMailManager& operator=(const UserMailManager&) = delete;

    void Update(f32 timeStep);
    // Cancels the running request and goes idle; the store stays.
    void Cancel();

    // Asks for a receive: at once, or once the delay has run down in
    // updates. It runs when the manager is next idle with nothing to send.
    void RequestReceive(f32 delaySeconds = 0.0f);
    // Sent with every header request while it is not 0.
    void SetReceiveMarker(u32 marker) { m_uReceiveMarker = marker; }
    // Queues mail ids for the next id-list request; answers how many were
    // taken (the queue holds 200).
    u32 QueueIds(const u64* ids, u32 count);

    u32 GetState() const { return m_uState; }
    u32 GetMailCount() const { return m_uMailCount; }
    // Null past the stored count.
    const UserMail* GetMail(u32 index) const { return index < m_uMailCount ? &m_aMails[index] : nullptr; }
    u64 GetMailId(u32 index) const { return index < m_uMailCount ? m_auMailIds[index] : 0; }
    // How many more headers the next receive may ask for.
    u32 GetRemainingCapacity() const { return m_uCapacity; }
    u32 GetQueuedIdCount() const { return m_uQueuedCount; }
    u32 GetCurrentIdCount() const { return m_uCurrentCount; }
    bool IsReceiveRequested() const { return m_bReceiveRequested; }

    // Stores the bodies that came for the headers, pairing each body with
    // the header of its mail id; what a body holds past its header's length
    // or its room is not taken. Answers the mails stored.
    u32 StoreReceived(const lkMailHeaderPriority* headers, u32 headerCount, const lkMailBody* bodies,
                      u32 bodyCount);

private:
    void UpdateIdle();
    void StartReceive(lkMessaging* mail);
    void StartIdList(lkMessaging* mail);
    void FinishHeaders(lkMessaging* mail);
    void FinishBodies();
    // Failed or pending past the time-out: back to idle.
    void FollowRequest(u32 state, f32 timeStep);
    void EndRequest(bool cancel);

    u32 m_uMailCount = 0;
    UserMail m_aMails[kMaxMails];
    u64 m_auMailIds[kMaxMails] = {};

    u32 m_uState = STATE_IDLE;
    u32 m_uReceiveMarker = 0;
    u32 m_uCapacity = kMaxMails;
    f32 m_fReceiveCountdown = 0.0f;
    bool m_bReceiveRequested = false;
    u32 m_uHeaderCount = 0;

    lkMailHeaderPriority m_aHeaders[kMaxMails];
    lkMailBody m_aBodyRecords[kMaxMails];
    u64 m_auBodyIds[kMaxMails] = {};
    u8 m_aBodyBuffers[kMaxMails][UserMail::kBodySize] = {};

    f32 m_fRequestTimer = 0.0f;

    u32 m_uCurrentCount = 0;
    u64 m_auCurrentIds[kMaxMails] = {};
    u32 m_uQueuedCount = 0;
    u64 m_auQueuedIds[kMaxMails] = {};

    // Every request the manager starts.
    RemoteTaskHandle m_tReceive;
};
