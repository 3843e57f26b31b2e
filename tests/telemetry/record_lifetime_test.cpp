// How the counted online records and singletons go: the last release
// through the counted base takes the whole record and what it holds.
#include "core/ref/ref_counted.h"
#include "core/type/type_info.h"
#include "game/payload/option_payloads.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/rivals/rivals_records.h"
#include "online/relay/relay_instance.h"
#include "telemetry/records/guitar_modifier_change.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The records' files, linked by name only otherwise.
[[gnu::used]] const void* const g_apLinked[] = {&CEventDataGuitarModifierChange::s_TypeInfo,
                                                &CEventDataSortValueDetails::s_TypeInfo,
                                                &CEventDataRivalsPairList::s_TypeInfo};

// Journals its destruction.
class CHeldTracker final : public CRefCounted {
public:
    explicit CHeldTracker(std::vector<const char*>* journal) : m_pJournal(journal) {}
    ~CHeldTracker() override { m_pJournal->push_back("held"); }

private:
    std::vector<const char*>* m_pJournal;
};

TEST(RecordLifetime, TheLastReleaseThroughTheCountedBaseFreesTheRecordAndWhatItHolds) {
    for (const char* name : {"CEventDataGuitarModifierChange", "CEventDataSortValueDetails", "CEventDataRivalsPairList"}) {
        IObject* made = TypeRegistry::Create(name);
        ASSERT_NE(made, nullptr) << name;
        auto* option = dynamic_cast<COptionsEventData*>(made);
        ASSERT_NE(option, nullptr) << name;
        std::vector<const char*> journal;
        option->m_pHeld = new CHeldTracker(&journal);
        // Only the counted base is held: its release must take the whole
        // record (the sanitizers see a partial or mismatched free).
        Pointer<CRefCounted> counted(static_cast<CRefCounted*>(option));
        Pointer<CRefCounted> second = counted;
        EXPECT_EQ(counted->GetRefCount(), 2);
        second.Reset();
        EXPECT_TRUE(journal.empty()) << name;
        counted.Reset();
        EXPECT_EQ(journal, std::vector<const char*>{"held"}) << name;
    }
}

TEST(RecordLifetime, ReleasingANullReferenceDoesNothing) {
    Pointer<CRefCounted> none;
    none.Reset();
    none.Reset();
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(RecordLifetime, RunningASingletonsCleanUpTwiceDeletesItOnce) {
    ASSERT_NE(RelayInstance::Get(), nullptr);
    ASSERT_NE(RelayInstance::Find(), nullptr);
    RelayInstance::Destroy();
    EXPECT_EQ(RelayInstance::Find(), nullptr);
    RelayInstance::Destroy();  // nothing left: no second delete
    EXPECT_EQ(RelayInstance::Find(), nullptr);
}

}  // namespace
