/*
 * Drives the application delegate through a test fixture and checks what comes out in its log,
 * window system and event queue. For text entry, a static request records the wish, the next
 * Update opens the field, the TextField calls stand for typing, and return stores the text that
 * the static getters then hand out. For push, a device token goes into one shared record, an event
 * and the user defaults. A caller tells the outcomes apart by two flags: active while a request is
 * unanswered, valid once return confirmed it.
 */
#include "shell_fixture.h"

#include <cstring>

using namespace ShellTest;

using ShellTextEntry = ShellFixture;

// Kind 9 has no keyboard of its own and falls back to the default one without hiding the text.
// Kind 2 shares that keyboard and differs from it only in secure entry, so both properties are
// checked in each row.
TEST_F(ShellTextEntry, KindsPickKeyboardAndSecureEntry) {
    AppDelegate& d = Launch();
    struct {
        i32 kind;
        i32 keyboard;
        bool secure;
    } cases[] = {{1, KeyboardType::kEmailAddress, false}, {2, KeyboardType::kDefault, true},
                 {3, KeyboardType::kNumberPad, false}, {9, KeyboardType::kDefault, false}};
    for (const auto& c : cases) {
        AppDelegate::RequestTextEntry(c.kind, "", 10);
        EXPECT_EQ(d.m_textField.keyboardType, c.keyboard) << c.kind;
        EXPECT_EQ(d.m_textField.secureTextEntry, c.secure) << c.kind;
    }
    // A requested length above 127 is cut to 127: 200 goes in and 127 is kept, the same ceiling
    // the stored text has.
    AppDelegate::RequestTextEntry(0, "", 200);
    EXPECT_EQ(d.m_uUITextFieldMaxLength, 127u);
}

TEST_F(ShellTextEntry, RequestOpensOnTheNextTickAndReturnConfirms) {
    AppDelegate& d = Run();
    AppDelegate::RequestTextEntry(2, "sec", 10);
    // The request is active before any field is open. A caller polling between the request and the
    // next Update would otherwise take it for ended unconfirmed.
    EXPECT_TRUE(AppDelegate::IsTextEntryActive());
    EXPECT_FALSE(AppDelegate::IsTextEntryValid());
    d.Update();
    EXPECT_TRUE(m_log.Has("m_pUITextField becomeFirstResponder"));
    EXPECT_TRUE(d.m_textField.isFirstResponder);
    EXPECT_TRUE(m_windows.IsTextInputActive());
    // The field is half the 1136 wide screen and centred: it starts at 284, is 568 wide and ends
    // at 852, which leaves 284 on the right.
    EXPECT_FLOAT_EQ(d.m_textField.x, 1136 / 4);
    EXPECT_FLOAT_EQ(d.m_textField.y, 640 / 2);
    EXPECT_FLOAT_EQ(d.m_textField.width, 1136 / 2);
    // The request brought 3 characters and this insert adds 8. The whole insert is taken, and the
    // refusal begins with the next one.
    d.TextFieldInsert("ret-pass");  // 11 characters with the initial text
    EXPECT_EQ(d.m_textField.text, "secret-pass");
    d.TextFieldInsert("x");  // at the limit: refused
    EXPECT_EQ(d.m_textField.text, "secret-pass");
    d.TextFieldDeleteBackward();  // deleting still works
    EXPECT_EQ(d.m_textField.text, "secret-pas");
    EXPECT_TRUE(d.TextFieldShouldReturn());
    EXPECT_TRUE(AppDelegate::IsTextEntryValid());
    EXPECT_FALSE(AppDelegate::IsTextEntryActive());
    EXPECT_STREQ(AppDelegate::GetTextEntryText(), "secret-pas");
    EXPECT_FALSE(m_windows.IsTextInputActive());
    // What was typed never reaches the log.
    for (const std::string& line : m_log.Lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // A new request clears valid again.
    AppDelegate::RequestTextEntry(0, "", 5);
    EXPECT_FALSE(AppDelegate::IsTextEntryValid());
}

// The two accented letters take two bytes each in UTF-8. A plain cut at 127 would keep half of the
// first one, so the store steps back to 126 bytes.
TEST_F(ShellTextEntry, ConfirmStoresAtMost127BytesOnACharacterBoundary) {
    AppDelegate& d = Run();
    AppDelegate::RequestTextEntry(0, "", 127);
    d.Update();
    d.m_textField.text = std::string(126, 'a') + "\u00e9\u00e9";  // 130 bytes
    d.TextFieldShouldReturn();
    EXPECT_EQ(std::strlen(AppDelegate::GetTextEntryText()), 126u);
    // Setting the text directly goes past the insert limit, so the cut made on return is what is
    // tested. With one byte per character nothing is split and all 127 bytes are used.
    d.m_textField.text = std::string(200, 'b');
    d.TextFieldShouldReturn();
    EXPECT_EQ(std::strlen(AppDelegate::GetTextEntryText()), 127u);
}

TEST_F(ShellTextEntry, EndingWithoutReturnLeavesInvalid) {
    AppDelegate& d = Run();
    AppDelegate::RequestTextEntry(0, "abc", 10);
    d.Update();
    // Cancelling clears active without setting valid, and that pair is how a caller sees that the
    // entry ended unconfirmed. The field is then parked at x -1 with no width.
    d.TextFieldCancel();
    EXPECT_FALSE(AppDelegate::IsTextEntryActive());
    EXPECT_FALSE(AppDelegate::IsTextEntryValid());
    EXPECT_FLOAT_EQ(d.m_textField.x, -1.0f);
    EXPECT_FLOAT_EQ(d.m_textField.width, 0.0f);
}

// The game asks again while the field of its first request is still open
// (it gave up on that one): the keyboard stays, and the new request must
// read as active until it is answered, not as ended unconfirmed at once.
TEST_F(ShellTextEntry, ARequestWhileTheFieldIsOpenIsActiveUntilAnswered) {
    AppDelegate& d = Run();
    AppDelegate::RequestTextEntry(0, "first", 10);
    d.Update();
    ASSERT_TRUE(d.m_textField.isFirstResponder);
    // With the field already open the new text replaces the old at once, without waiting for
    // Update.
    AppDelegate::RequestTextEntry(0, "again", 10);
    EXPECT_EQ(d.m_textField.text, "again");
    d.Update();
    EXPECT_TRUE(d.m_textField.isFirstResponder);
    EXPECT_TRUE(m_windows.IsTextInputActive());
    EXPECT_TRUE(AppDelegate::IsTextEntryActive());
    EXPECT_FALSE(AppDelegate::IsTextEntryValid());
    d.TextFieldInsert("!");
    EXPECT_TRUE(d.TextFieldShouldReturn());
    EXPECT_TRUE(AppDelegate::IsTextEntryValid());
    EXPECT_FALSE(AppDelegate::IsTextEntryActive());
    EXPECT_STREQ(AppDelegate::GetTextEntryText(), "again!");
}

using ShellPush = ShellFixture;

TEST_F(ShellPush, SecondTokenCarriesTheFirstAsPreviousAndShortTokensLeaveNoStaleBytes) {
    AppDelegate& d = Launch();
    u8 first[32];
    for (u8 i = 0; i < 32; ++i) first[i] = u8(0xA0 + i);
    d.DidRegisterForRemoteNotificationsWithDeviceToken(first, 32);
    std::vector<SPost> posts = m_events.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].kind, 3u);
    // This points at the delegate's own record, not at a copy, so the checks after the second
    // token read the updated bytes through the same pointer.
    const auto* record = reinterpret_cast<const SPushTokenRecord*>(posts[0].value);
    EXPECT_EQ(record, &AppDelegate::GetPushTokenRecord());
    EXPECT_EQ(std::memcmp(record->current, first, 32), 0);

    // The second token is shorter than the first, whose bytes run from A0 to BF with no zero among
    // them. Any byte left over at index 8 to 31 would therefore show.
    const u8 second[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    d.DidRegisterForRemoteNotificationsWithDeviceToken(second, 8);
    ASSERT_EQ(m_events.Take().size(), 1u);
    EXPECT_EQ(std::memcmp(record->previous, first, 32), 0);
    EXPECT_EQ(std::memcmp(record->current, second, 8), 0);
    for (int i = 8; i < 32; ++i) EXPECT_EQ(record->current[i], 0) << i;  // nothing of the first token
    std::vector<u8> stored;
    ASSERT_TRUE(Platform::UserDefaults().GetData("userPushToken", stored));
    // The user defaults keep the token at its real length of 8 bytes, without the zero padding of
    // the record.
    EXPECT_EQ(stored, std::vector<u8>(second, second + 8));
    // Survives a restart of the user defaults.
    Platform::ReloadUserDefaults();
    ASSERT_TRUE(Platform::UserDefaults().GetData("userPushToken", stored));
    EXPECT_EQ(stored.size(), 8u);
}

TEST_F(ShellPush, RequestRecordsTheWishAndFailsWithoutAService) {
    AppDelegate& d = Launch();
    EXPECT_FALSE(d.HasUserOKedPushNotifications());
    // The wish is stored even though the registration itself fails, so the flag says what was
    // asked for and not what was achieved.
    d.RequestPushNotifications();
    EXPECT_TRUE(Platform::UserDefaults().GetBool("registerForNotifications"));
    EXPECT_TRUE(m_log.AnyContains("Error in registration for remote notification. Error:"));
    // The setting holds the token as hex text, two digits a byte: 0a0b0c gives three bytes, and
    // index 2 is 0c.
    Platform::SetSetting("ENGINE_PUSH_TOKEN", "0a0b0c");
    d.RegisterForPush();
    EXPECT_EQ(AppDelegate::GetPushTokenRecord().current[2], 0x0c);
    Platform::UserDefaults().SetBool("hasUserOKedPushNotifications", true);
    EXPECT_TRUE(d.HasUserOKedPushNotifications());
}
