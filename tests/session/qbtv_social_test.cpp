// The channel mode's social messages: the share text with the song's
// artist and title put in, the sender and message split, the random delay
// and index, and the post.
#include "game/session/qbtv_social.h"

#include "core/event/event_manager.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "storage/localisation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Checks the texts, timing and posting of CQBTVSocialMessages against a host with a fixed song and
// random draws the test can repeat. BuildShareText looks up STR_TWEET_ plus the index, puts in the
// host's artist and title and splits off the sender; Update counts the delay down and, when a
// message is due, picks an index and posts the result as kEvent. SSpy copies what is posted for
// later comparison. The host has to be installed before the messages are used.
class CSongHost final : public IGameTypeHost {
public:
    bool AllowsSocialMessages() override { return allow; }
    i32 GetSongStateIndex() override { return songState; }
    i32 songState = 4;
    std::string GetCurrentArtist() override { return artist; }
    std::string GetCurrentTitle() override { return title; }
    bool allow = true;
    std::string artist = "Band";
    std::string title = "Song";
};

// The low 32 bits, 0x42, are the seed the delay test gives its own generator to predict the index.
u64 FixedClock() { return 0x1234567800000042ull; }

class QBTVSocialTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        IGameTypeHost::Install(&host);
    }
    void TearDown() override { IGameTypeHost::Install(nullptr); }
    CSongHost host;
};

TEST_F(QBTVSocialTest, ShareTextsFillTheirPlaceholders) {
    struct SCase {
        const char* text;
        const char* artist;
        const char* title;
        bool built;
        const char* sender;
        const char* message;
    };
    // The sender is the text up to the first space, so Shout has an empty message. A trailing ",
    // The" moves to the front: "Foo, The" becomes "The Foo", while "Foo, Theodore" stays. That
    // applies to the artist value and not to the text, as "The, The!" shows. An empty value fails
    // the build just when its placeholder is used.
    const SCase cases[] = {
        {"@fan Loving *SONG NAME* by *ARTIST NAME*!", "Foo, The", "Go", true, "@fan", "Loving Go by The Foo!"},
        {"@fan *ARTIST NAME* and *ARTIST NAME*", "Solo", "", true, "@fan", "Solo and Solo"},
        {"@fan *ARTIST NAME* again", "", "Go", false, "", ""},
        {"@fan *SONG NAME*", "Band", "", false, "", ""},
        {"@fan The, The!", "", "", true, "@fan", "The, The!"},
        {"Shout", "", "", true, "Shout", ""},
        // A value holding the placeholder is put in once, not endlessly.
        {"@fan *ARTIST NAME*", "*ARTIST NAME*", "", true, "@fan", "*ARTIST NAME*"},
        {"@fan *ARTIST NAME*", "The", "", true, "@fan", "The"},
        {"@fan *ARTIST NAME*", "X, The", "", true, "@fan", "The X"},
        {"@fan *ARTIST NAME*", "The Band", "", true, "@fan", "The Band"},
        {"@fan *ARTIST NAME*", "Foo, Theodore", "", true, "@fan", "Foo, Theodore"},
        {"@fan *SONG NAME* / *SONG NAME*", "", "Go", true, "@fan", "Go / Go"},
    };
    i32 index = 9000;
    for (const SCase& c : cases) {
        CLocalisation::Get().SetText("STR_TWEET_" + std::to_string(index), c.text);
        host.artist = c.artist;
        host.title = c.title;
        CQBTVSocialMessages social;
        EXPECT_EQ(social.BuildShareText(index), c.built) << c.text;
        EXPECT_STREQ(social.GetSender(), c.sender) << c.text;
        EXPECT_STREQ(social.GetMessage(), c.message) << c.text;
        if (c.built) {
            EXPECT_STREQ(social.GetPayload().m_pszMessage, c.message);
        }
        ++index;
    }
    CQBTVSocialMessages social;
    EXPECT_FALSE(social.BuildShareText(8999)) << "no translation";
}

struct SSpy {
    std::vector<std::string> senders, messages;
    // The word holds the address of the payload struct. Its two strings are copied during the
    // call, so the spy does not depend on how long the pointers stay valid.
    void On(u32, u32 kind, u32, uptr value) {
        ASSERT_EQ(kind, kEventArgWord);
        const auto* p = reinterpret_cast<const CQBTVSocialMessages::SPayload*>(value);
        senders.push_back(p->m_pszSender);
        messages.push_back(p->m_pszMessage);
    }
};

TEST_F(QBTVSocialTest, MessagesComeOnlyWhilePlayingAfterTheirDelay) {
    for (i32 i = 0; i < 4; ++i)
        CLocalisation::Get().SetText("STR_TWEET_" + std::to_string(i), "@user" + std::to_string(i) + " hello *SONG NAME*");
    SSpy spy;
    EventDelegate d(&spy, &SSpy::On);
    ASSERT_TRUE(EventManager::Instance().Subscribe(CQBTVSocialMessages::kEvent, d));

    CQBTVSocialMessages social;
    social.SetSettings({10.0f, 4.0f, 5.0f});
    social.SetClock(&FixedClock);
    // The delay: base + swing x (u - 0.5), u from the generator seeded 5489.
    std::mt19937 reference(5489);
    // The first output for seed 5489 is 3499211612, so u is about 0.8147 and the delay 10 + 4 x
    // 0.3147, about 11.26 seconds. This holds just for the first draw of a new object.
    const f32 expectedDelay = 10.0f + 4.0f * f32(f64(reference()) / 4294967296.0 - 0.5);
    social.DrawDelay();
    EXPECT_FLOAT_EQ(social.GetDelay(), expectedDelay);

    // Base 30 and swing 10: every delay between 25 and 35 seconds.
    CQBTVSocialMessages ranged;
    ranged.SetSettings({30.0f, 10.0f, 5.0f});
    for (int i = 0; i < 500; ++i) {
        ranged.DrawDelay();
        ASSERT_GE(ranged.GetDelay(), 25.0f);
        ASSERT_LE(ranged.GetDelay(), 35.0f);
    }

    // Reset sets the delay to -1, which counts as due. State 3 leaves it so; state 4 then draws a
    // new delay and posts in the same frame.
    social.Reset();
    social.Update(0.5f, 3);  // lead-in: nothing
    EXPECT_FLOAT_EQ(social.GetDelay(), -1.0f);
    social.Update(0.5f, 4);  // due: a delay is drawn and a message posted
    ASSERT_EQ(spy.messages.size(), 1u);
    std::mt19937 reseeded(0x00000042u);
    // The fraction is below 1, so the index is 0 to 3, one of the four texts set above.
    const i32 index = i32(4.0 * (f64(reseeded()) / 4294967296.0));
    EXPECT_EQ(social.GetLastIndex(), index);
    EXPECT_EQ(spy.senders[0], "@user" + std::to_string(index));
    EXPECT_EQ(spy.messages[0], "hello Song");

    const f32 delay = social.GetDelay();
    ASSERT_GT(delay, 0.0f);
    social.Update(0.25f, 5);
    EXPECT_FLOAT_EQ(social.GetDelay(), delay - 0.25f) << "counting down";
    while (social.GetDelay() > 0.0f) social.Update(1.0f, 4);
    // The loop has run the delay down to zero or below, so a message is due; the zero step adds no
    // time of its own.
    social.Update(0.0f, 4);
    EXPECT_EQ(spy.messages.size(), 1u) << "the fixed clock draws the same index again: not repeated";

    host.allow = false;
    social.Reset();
    social.Update(0.1f, 4);
    EXPECT_EQ(spy.messages.size(), 1u) << "the session allows none";
    // The spy is a local, so its delegate must leave the shared manager before the test returns.
    EventManager::Instance().Unsubscribe(CQBTVSocialMessages::kEvent, d);
}

// The channel type runs them: its reset draws anew at the next frame, and
// its frame posts while the song plays.
TEST_F(QBTVSocialTest, TheChannelTypeRunsTheMessagesInItsFrame) {
    CLocalisation::Get().SetText("STR_TWEET_0", "@only one message");
    SSpy spy;
    EventDelegate d(&spy, &SSpy::On);
    ASSERT_TRUE(EventManager::Instance().Subscribe(CQBTVSocialMessages::kEvent, d));
    CGameType_QBTV type;
    type.GetSocialMessages().SetSettings({30.0f, 0.0f, 1.0f});
    type.Reset();
    EXPECT_FLOAT_EQ(type.GetSocialMessages().GetDelay(), -1.0f);
    host.songState = 2;
    type.Update(0.1f);
    EXPECT_TRUE(spy.messages.empty()) << "not while loading";
    host.songState = 4;
    type.Update(0.1f);
    ASSERT_EQ(spy.messages.size(), 1u);
    EXPECT_EQ(spy.messages[0], "one message");
    // A swing of 0 makes the delay exactly the base, and the 0.1 second step that drew it is not
    // taken off.
    EXPECT_FLOAT_EQ(type.GetSocialMessages().GetDelay(), 30.0f);
    EventManager::Instance().Unsubscribe(CQBTVSocialMessages::kEvent, d);
}

}  // namespace
