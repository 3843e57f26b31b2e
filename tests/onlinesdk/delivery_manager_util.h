#pragma once
// What the delivery manager's tests read past its interface (its counters,
// lists and frame table), and small recorders of the test's own for its
// listener and interceptor sides.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/session/lk_delivery_manager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct lkDeliveryManagerTestAccess {
    static lkDeliveryState state(const lkDeliveryManager& m) { return m.state; }
    static uint32_t frameWindow(const lkDeliveryManager& m) { return m.frameWindow; }
    static uint32_t sendFrame(const lkDeliveryManager& m) { return m.sendFrame; }
    static uint32_t deliverFrame(const lkDeliveryManager& m) { return m.deliverFrame; }
    static lkReference<lkMessage> outgoingFrame(const lkDeliveryManager& m) { return m.outgoingFrame; }
    static const lkArray<lkReference<lkCommonAddr>>& members(const lkDeliveryManager& m) { return m.members; }
    static const lkArray<lkReference<lkConnection>>& recipients(const lkDeliveryManager& m) { return m.recipients; }
    static uint32_t pendingJoinerCount(const lkDeliveryManager& m) { return m.pendingJoiners.getCount(); }
    static const lkArray<lkReference<lkCommonAddr>>& lostMembers(const lkDeliveryManager& m) { return m.lostMembers; }
    static uint32_t bucketCount(const lkDeliveryManager& m) { return m.getBucketCount(); }
    static lkArray<lkDeliveryRecord>& bucketOf(lkDeliveryManager& m, uint32_t frame) { return m.bucketOf(frame); }
    static const lkArray<lkDeliveryRecord>& bucket(const lkDeliveryManager& m, uint32_t index) {
        return m.frameTable[index];
    }
    static uint32_t retryCount(const lkDeliveryManager& m) { return m.retryRecords.getCount(); }
    static const lkArray<lkDeliveryInterceptor*>& interceptors(const lkDeliveryManager& m) { return m.interceptors; }
    static const lkArray<lkDeliveryManagerListener*>& listeners(const lkDeliveryManager& m) { return m.listeners; }
    static const lkArray<lkDeliveryInitializer*>& initializers(const lkDeliveryManager& m) { return m.initializers; }
    static lkDeliveryInterceptor* ownInterceptor(lkDeliveryManager& m) { return &m; }
};

namespace deliverytest {

// Notes the listener calls into a shared log, prefixed with its name.
class LoggingListener : public lkDeliveryManagerListener {
public:
    LoggingListener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void onMemberAdded(const lkReference<lkCommonAddr>& member) override {
        log.push_back(name + " added " + std::to_string(member ? member->getHash() : 0));
    }
    void onMemberRemoved(const lkReference<lkCommonAddr>& member) override {
        log.push_back(name + " removed " + std::to_string(member ? member->getHash() : 0));
    }
    void onFrameBegin() override { log.push_back(name + " begin"); }
    void onFrameEnd() override { log.push_back(name + " end"); }
    void onHostLost() override { log.push_back(name + " hostLost"); }
    void onInitialized() override { log.push_back(name + " initialized"); }

    std::vector<std::string>& log;
    std::string name;
};

// Takes the items of one type and notes them (type, first payload byte
// after the header bit, origin hash) into the shared log.
class ItemInterceptor : public lkDeliveryInterceptor {
public:
    ItemInterceptor(std::vector<std::string>& log, uint8_t type) : log(log), type(type) {}
    bool deliver(const lkDeliveryRecord& record) override {
        if (!record.message || record.message->getType() != type) return false;
        lkReference<lkBitBuffer> bits;
        record.message->getBitBuffer(bits);
        bits->setReadPosition(1);
        uint8_t value = 0;
        bits->readBits(&value, 8);
        log.push_back("item " + std::to_string(type) + " " + std::to_string(value) + " from " +
                      std::to_string(record.origin ? record.origin->getHash() : 0));
        records.push_back(record);
        return true;
    }
    std::vector<std::string>& log;
    uint8_t type;
    std::vector<lkDeliveryRecord> records;
};

}  // namespace deliverytest
