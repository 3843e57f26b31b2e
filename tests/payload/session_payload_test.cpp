// A session payload's telemetry value items: registered with a live
// telemetry directory, copied without their registration, and taken out of
// the directory when the payload is destroyed.
#include "game/payload/ui_payloads.h"
#include "telemetry/sessions/payload_values.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <memory>

namespace {

class SessionPayloadTest : public TelemetryTest {
protected:
    void SetUp() override {
        // The base fixture comes first, then the registrar, without which Register returns false,
        // as the last test shows.
        TelemetryTest::SetUp();
        TelemetryPayloadValues::Install();
    }
};

TEST_F(SessionPayloadTest, DestroyingThePayloadUnregistersItsFourItems) {
    auto payload = std::make_unique<CEventDataSession>(3, 77, "Career", "Stage", true);
    // The constructor's arguments fill the session name, the context name and the flag; the text
    // is given its value separately here.
    payload->m_tText.Set("CareerStage77");
    ASSERT_TRUE(payload->m_tSessionName.Register("Session Name", "SESSION_PAYLOAD"));
    ASSERT_TRUE(payload->m_tContextName.Register("Context Name", "SESSION_PAYLOAD"));
    ASSERT_TRUE(payload->m_tText.Register("Session Text", "SESSION_PAYLOAD"));
    ASSERT_TRUE(payload->m_tFlag.Register("Session Flag", "SESSION_PAYLOAD"));

    // Providers are found by the same pair of name and group that Register was given.
    TelemetryProvider* name = directory->GetProvider("Session Name", "SESSION_PAYLOAD");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetAsString().c_str(), "Career");
    TelemetryProvider* text = directory->GetProvider("Session Text", "SESSION_PAYLOAD");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetAsString().c_str(), "CareerStage77");
    TelemetryProvider* flag = directory->GetProvider("Session Flag", "SESSION_PAYLOAD");
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->GetAsBool());

    // A copy (a queued delivery's) holds the values, not the registrations.
    {
        // Lives in its own block so that its destructor has run before the directory is looked at
        // again; a copy that unregistered the original's items would show up there.
        CEventDataSession copy(*payload);
        EXPECT_STREQ(copy.m_tContextName.Get().c_str(), "Stage");
        EXPECT_FALSE(copy.m_tContextName.IsRegistered());
    }
    EXPECT_NE(directory->GetProvider("Context Name", "SESSION_PAYLOAD"), nullptr) << "the copy's end removes nothing";

    payload.reset();
    for (const char* key : {"Session Name", "Context Name", "Session Text", "Session Flag"})
        EXPECT_EQ(directory->GetProvider(key, "SESSION_PAYLOAD"), nullptr) << key;
}

TEST_F(SessionPayloadTest, WithoutARegistrarItemsOnlyHoldTheirValues) {
    // With no registrar, Register returns false, but the items can still be set and read.
    CPayloadValueItem::InstallRegistrar(nullptr);
    CEventDataSession payload(1, 2, std::string(40, 'n').c_str(), "Context", false);
    EXPECT_FALSE(payload.m_tSessionName.Register("Session Name", "SESSION_PAYLOAD"));
    // 40 characters go in and 31 remain, the last of the 32 being the terminator.
    EXPECT_EQ(payload.m_tSessionName.Get().Length(), 31u) << "cut to its 32 characters";
    EXPECT_FALSE(payload.m_tFlag.GetFlag());
    // The registrar is static state that outlasts this test, so it is put back.
    TelemetryPayloadValues::Install();
}

}  // namespace
