#pragma once
// Publisher variables: named sets of settings the online service keeps for a
// title, each a JSON object with a major and a minor version. A reply
// record parses one set and files it under its name in a store.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkPublisherVariablesStore;

// Wire form: UInt16 major version, UInt16 minor version, String name (16
// bytes with its NUL), String JSON text (2,048 bytes with its NUL).
class lkPublisherVariablesInfo : public lkTaskResult {
public:
    static constexpr uint32_t kNameSize = 16;
    static constexpr uint32_t kTextSize = 2048;

    explicit lkPublisherVariablesInfo(lkPublisherVariablesStore* store = nullptr) : m_store(store) {}

    // True only when the fields read, the text parses, there is a store and
    // the text is an object, which is then filed with its versions. A text
    // that parses but is not an object files an empty object and fails.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkPublisherVariablesInfo); }

    // Null: the record only checks the format.
    lkPublisherVariablesStore* m_store;
};

// The sets read so far, one member per name of the variables object.
class lkPublisherVariablesStore : public lkAllocated {
public:
    static constexpr const char* kMajorVersionMember = "MajorVersion";
    static constexpr const char* kMinorVersionMember = "MinorVersion";

    lkPublisherVariablesStore();
    lkPublisherVariablesStore(const lkPublisherVariablesStore&) = delete;
    lkPublisherVariablesStore& operator=(const lkPublisherVariablesStore&) = delete;

    // With an object: sets its "MajorVersion" and "MinorVersion" members
    // (replacing the server's), then files a copy of it under the name;
    // true. With null: files an empty object under the name; false.
    bool setVariables(const char* name, lkJSONObject* object, uint32_t majorVersion, uint32_t minorVersion);

    const lkJSONValue& getVariables() const { return m_variables; }
    // The record whose reads land in this store.
    lkPublisherVariablesInfo& getRecord() { return m_record; }

private:
    lkJSONValue m_variables;
    lkJSONObject* m_target;
    // Declared last, so it is destroyed before the variables.
    lkPublisherVariablesInfo m_record;
};
