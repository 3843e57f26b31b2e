#pragma once
// The connection to the local peer itself: what is sent on it is queued in
// memory and comes back out of the same connection in the next dispatch.
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/net/transport/lk_connection.h"

class lkLoopbackConnection : public lkConnection {
public:
    explicit lkLoopbackConnection(const lkReference<lkCommonAddr>& commonAddr);
    ~lkLoopbackConnection() override;

    bool processPacket(const uint8_t* data, uint32_t length) override;
    bool send(const lkReference<lkMessage>& message, bool reliable) override;
    bool getMessage(lkReference<lkMessage>& out) override;
    bool getLateMessage(lkReference<lkMessage>& out) override;
    uint32_t getDataToSend(uint8_t* buffer, uint32_t size) override;

    // Completes a pending connect or close and tells the listeners; the
    // registry runs it in every update pass.
    void update();

    uint32_t getQueuedCount() const { return queue.getCount(); }

private:
    lkLinkedList<lkReference<lkMessage>> queue;
};
