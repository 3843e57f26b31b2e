/*
 * Drives the mail service through a small state machine that Update steps. From idle it sends a
 * batch of queued ids to deleteMail or, when there are none, asks for headers and then for the
 * bodies those headers name. StoreReceived pairs the two and appends the mails to the store. A
 * request that fails or runs too long is cancelled and the manager goes back to idle. The SDK is
 * handed member arrays to fill, so these must stay untouched while a request runs.
 */
#include "online/clients/user_mail_manager.h"

#include "core/log/log.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/sdk/lobby/lk_remote_task.h"

#include <algorithm>
#include <cstring>

UserMailManager::~UserMailManager() { Cancel(); }

void UserMailManager::Cancel() { EndRequest(true); }

// A delayed call replaces a countdown under way and also holds back a receive already asked for,
// since StartReceive waits for the countdown to reach 0. A call without delay drops the countdown.
void UserMailManager::RequestReceive(f32 delaySeconds) {
    if (delaySeconds > 0.0f) {
        m_fReceiveCountdown = delaySeconds;
        return;
    }
    m_fReceiveCountdown = 0.0f;
    m_bReceiveRequested = true;
}

u32 UserMailManager::QueueIds(const u64* ids, u32 count) {
    if (!ids) return 0;
    // With 190 ids queued and 30 passed in, 10 are taken. The queued count never exceeds
    // kMaxMails, so the subtraction cannot wrap.
    const u32 taken = std::min(count, kMaxMails - m_uQueuedCount);
    std::memcpy(m_auQueuedIds + m_uQueuedCount, ids, taken * sizeof(u64));
    m_uQueuedCount += taken;
    return taken;
}

void UserMailManager::Update(f32 timeStep) {
    // Runs before the switch and in every state, so a delay that ends in this step can start a
    // receive in the same update if the manager is idle.
    if (m_fReceiveCountdown > 0.0f) {
        m_fReceiveCountdown -= timeStep;
        if (m_fReceiveCountdown <= 0.0f) {
            m_bReceiveRequested = true;
            m_fReceiveCountdown = 0.0f;
        }
    }

    u32 error = 0;
    switch (m_uState) {
        case STATE_IDLE:
            UpdateIdle();
            break;
        case STATE_ID_LIST: {
            const u32 state = m_tReceive.GetState(error);
            if (state != RemoteTaskHandle::STATE_SUCCEEDED) {
                FollowRequest(state, timeStep);
                break;
            }
            EndRequest(true);
            // Only success empties the batch. After a failure or a time-out the count still
            // stands, and UpdateIdle sends the same ids again.
            m_uCurrentCount = 0;
            break;
        }
        case STATE_HEADERS: {
            const u32 state = m_tReceive.GetState(error);
            if (state == RemoteTaskHandle::STATE_SUCCEEDED)
                FinishHeaders(GetMailService());
            else
                FollowRequest(state, timeStep);
            break;
        }
        case STATE_BODIES: {
            const u32 state = m_tReceive.GetState(error);
            if (state == RemoteTaskHandle::STATE_SUCCEEDED)
                FinishBodies();
            else
                FollowRequest(state, timeStep);
            break;
        }
        default:
            EndRequest(true);
            break;
    }
}

void UserMailManager::UpdateIdle() {
    const CorventProcessor* processor = CorventProcessor::Find();
    lkMessaging* mail = GetMailService();
    if (!processor || !processor->IsOnline() || !mail) return;
    // Ids go before receiving, and an unfinished batch goes before newer ids. Moving the queue
    // into the current batch leaves it free to take ids while the request runs.
    if (m_uCurrentCount == 0) {
        if (m_uQueuedCount == 0) {
            StartReceive(mail);
            return;
        }
        std::memcpy(m_auCurrentIds, m_auQueuedIds, m_uQueuedCount * sizeof(u64));
        m_uCurrentCount = m_uQueuedCount;
        m_uQueuedCount = 0;
    }
    StartIdList(mail);
}

void UserMailManager::StartReceive(lkMessaging* mail) {
    m_uCapacity = std::min(m_uCapacity, kMaxMails - m_uMailCount);
    if (!mail || m_uCapacity == 0 || m_fReceiveCountdown > 0.0f || !m_bReceiveRequested) return;
    // The request is used up here even if the service starts no task; another receive then needs a
    // new RequestReceive.
    m_bReceiveRequested = false;
    lkReference<lkRemoteTask> task;
    const bool marked = m_uReceiveMarker != 0;
    mail->getMailHeaders(task, m_aHeaders, m_uMailCount, m_uCapacity, marked ? &m_uReceiveMarker : nullptr,
                         marked ? 1u : 0u, false);
    m_tReceive.Release(task.get());
    if (!task) return;
    m_uState = STATE_HEADERS;
    m_fRequestTimer = 0.0f;
}

void UserMailManager::StartIdList(lkMessaging* mail) {
    if (m_uCurrentCount == 0 || !mail || m_tReceive.Get()) return;
    lkReference<lkRemoteTask> task;
    mail->deleteMail(task, m_auCurrentIds, m_uCurrentCount);
    m_tReceive.Release(task.get());
    if (!task) return;
    m_uState = STATE_ID_LIST;
    m_fRequestTimer = 0.0f;
}

void UserMailManager::FinishHeaders(lkMessaging* mail) {
    // Never more than the records hold or the store can still take.
    u32 n = m_tReceive.Get()->getNumResults();
    n = std::min(n, std::min(m_uCapacity, kMaxMails - m_uMailCount));
    m_uHeaderCount = n;
    // With 150 mails stored and a capacity of 50, 30 headers leave 20 for the next receive.
    m_uCapacity = m_uCapacity > n ? m_uCapacity - n : 0;
    EndRequest(false);
    if (!mail || n == 0) return;
    for (u32 i = 0; i < n; ++i) {
        // Each record points at its own 256-byte buffer for the SDK to fill. The id is cleared so
        // that an unfilled record does not carry one from an earlier batch.
        lkMailBody& body = m_aBodyRecords[i];
        body.m_body = m_aBodyBuffers[i];
        body.m_bodySize = UserMail::kBodySize;
        body.m_mailId = 0;
        m_auBodyIds[i] = m_aHeaders[i].m_mailId;
    }
    lkReference<lkRemoteTask> task;
    mail->getMailBodies(task, m_auBodyIds, n, m_aBodyRecords, false);
    m_tReceive.Release(task.get());
    if (!task) return;
    m_uState = STATE_BODIES;
    m_fRequestTimer = 0.0f;
}

void UserMailManager::FinishBodies() {
    // The result count must be read before EndRequest lets go of the task. The headers and records
    // are members and stay readable after it.
    const u32 bodies = std::min(m_tReceive.Get()->getNumResults(), m_uHeaderCount);
    EndRequest(false);
    StoreReceived(m_aHeaders, m_uHeaderCount, m_aBodyRecords, bodies);
}

u32 UserMailManager::StoreReceived(const lkMailHeaderPriority* headers, u32 headerCount, const lkMailBody* bodies,
                                   u32 bodyCount) {
    if (!headers || !bodies) return 0;
    u32 stored = 0;
    for (u32 b = 0; b < bodyCount && m_uMailCount < kMaxMails; ++b) {
        const lkMailBody& body = bodies[b];
        // The bodies come in the order of the ids asked for; a body out of
        // place is matched by its id, one with no header is dropped.
        const lkMailHeaderPriority* header = nullptr;
        if (b < headerCount && headers[b].m_mailId == body.m_mailId) {
            header = &headers[b];
        } else {
            for (u32 h = 0; h < headerCount && !header; ++h)
                if (headers[h].m_mailId == body.m_mailId) header = &headers[h];
        }
        if (!header) {
            Log::Print(1, "UserMail", "a body for mail %llu, which no header names, is dropped",
                       static_cast<unsigned long long>(body.m_mailId));
            continue;
        }
        UserMail& mail = m_aMails[m_uMailCount];
        mail.m_tSenderId = CCorventUserID(header->m_senderId);
        // The name is NUL-terminated within its field.
        mail.m_szSenderName.Assign(header->m_senderName,
                                   u32(strnlen(header->m_senderName, lkMailHeaderPriority::kSenderNameSize)));
        // The header's length may claim more than the body brought.
        const u32 room = body.m_body ? std::min(body.m_bodySize, UserMail::kBodySize) : 0;
        // If the header claims 300 bytes and the body brought 120, 120 are copied and the other
        // 136 are zeroed; if the header says 40 and the body brought 256, only 40 are copied.
        const u32 length = std::min(header->m_firstValue, room);
        if (length) std::memcpy(mail.m_aBody, body.m_body, length);
        std::memset(mail.m_aBody + length, 0, UserMail::kBodySize - length);
        mail.m_uBodyLength = length;
        mail.m_uStored = 1;
        m_auMailIds[m_uMailCount] = body.m_mailId;
        ++m_uMailCount;
        ++stored;
    }
    return stored;
}

// Called for every state but success. A pending request adds up its time and is given up at 7
// seconds: with steps of 0.5, on the 14th pending update. Any other state ends it at once.
void UserMailManager::FollowRequest(u32 state, f32 timeStep) {
    if (state == RemoteTaskHandle::STATE_PENDING) {
        m_fRequestTimer += timeStep;
        if (m_fRequestTimer < kRequestTimeoutSeconds) return;
    }
    EndRequest(true);
}

// Finished header and body requests are only released; the other paths cancel. Both leave the
// manager idle, so a caller that starts a follow-up request must set its state after this call.
void UserMailManager::EndRequest(bool cancel) {
    if (cancel)
        m_tReceive.Cancel();
    else
        m_tReceive.Release();
    m_uState = STATE_IDLE;
    m_fRequestTimer = 0.0f;
}
