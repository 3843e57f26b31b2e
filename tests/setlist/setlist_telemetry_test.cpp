// The set-list record's id in the telemetry directory: registered empty
// with the record, following the assigned name, gone with the record.
#include "game/session/game_clock.h"
#include "game/setlist/setlist_manager.h"
#include "telemetry/sessions/payload_values.h"
#include "tests/telemetry/telemetry_fixture.h"

namespace {

class SetlistTelemetry : public TelemetryTest {
protected:
    // The payload values go in after the base set-up and before a test body runs, so a manager
    // built in a test finds them in place.
    void SetUp() override {
        TelemetryTest::SetUp();
        TelemetryPayloadValues::Install();
    }
    // Looks the id up afresh at each call, because the provider comes and goes with the record;
    // null means it is not registered.
    TelemetryProvider* Id() {
        return directory->GetProvider(CSetlistRecord::kTelemetryId, CSetlistRecord::kTelemetrySession);
    }
};

TEST_F(SetlistTelemetry, TheSetlistIdFollowsTheAssignedNameWhileTheManagerLives) {
    EXPECT_EQ(Id(), nullptr);
    {
        CGameponentDateTimeData now;
        CSetlistManager manager(2, &now);
        ASSERT_NE(Id(), nullptr);
        EXPECT_STREQ(Id()->GetAsString().c_str(), "");
        EXPECT_TRUE(manager.GetSetlist().GetTelemetryId().IsRegistered());
        manager.Assign("Festival", 0, 20, false);
        EXPECT_STREQ(Id()->GetAsString().c_str(), "Festival");
        EXPECT_STREQ(manager.GetSetlist().m_szName.c_str(), "Festival");
        manager.Assign(std::string(40, 'n').c_str(), 1, 20, false);
        EXPECT_EQ(Id()->GetAsString().Length(), 31u) << "a name of 31 characters at most";
        // Clearing empties the value but keeps the registration, so the lookup below still finds a
        // provider.
        manager.GetSetlist().Clear();
        EXPECT_STREQ(Id()->GetAsString().c_str(), "");
    }
    // The inner scope has destroyed the manager, and its record took the id along.
    EXPECT_EQ(Id(), nullptr);
}

}  // namespace
