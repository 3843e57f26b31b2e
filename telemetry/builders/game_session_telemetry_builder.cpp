/*
 * Keeps the values of the game session up to date and decides when its data sets go out. Events
 * mostly set flags or store values, and Update, run by the host, reads those flags and does the
 * posting. Subscriptions last as long as the object, while the values exist only between Begin and
 * End, so handlers that write values directly check for that, and the others just remember what
 * they heard. Both the session id and the data sets depend on steps done in a fixed order when the
 * online conditions are met.
 */
#include "telemetry/builders/game_session_telemetry_builder.h"

#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "online/clients/online_event_data.h"
#include "online/sdk/platform/lk_platform.h"
#include "online/time_provider.h"
#include "online/users/online_user_service.h"
#include "telemetry/directory/telemetry_enums.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"

#include <cstdio>
#include <cstdlib>

namespace {

using B = GameSessionTelemetryBuilder;
// Subscribe walks this one table for both directions, so a row added here is also removed again on
// destruction.
const TEventHandlerRow<B> kHandlers[] = {
    {"EVENT_CORVENT_READY", &B::OnCorventReady},
    {"EVENT_CORVENT_CONNECTED", &B::OnCorventConnected},
    {"EVENT_CORVENT_DISCONNECTED", &B::OnCorventDisconnected},
    {"EVENT_GAMEMODE_QB_STARTED", &B::OnGameModeStarted},
    {"EVENT_PLAYER_SUPERSTAR_STATS_READY", &B::OnSuperstarStatsReady},
    {"EVENT_CUSTOMISATION_PARTICIPANT_ASSETID_READY", &B::OnCustomisationAssetIdReady},
    {"EVENT_GUITAR_MODIFIER_CHANGED", &B::OnGuitarModifierChanged},
    {"EVENT_UI_QEX_SIGNIN_COMPLETED", &B::OnQEXSignInCompleted},
    {"EVENT_UI_QEX_SIGNIN_CANCELLED", &B::OnQEXSignInCancelled},
    {"EVENT_FILE_DOWNLOADED", &B::OnFileDownloaded},
    {"EVENT_ABTESTGROUP_ASSIGNED", &B::OnABTestGroupAssigned},
};

// The asset kinds the channel start waits for.
constexpr i32 kFirstAssetKind = 0;
constexpr i32 kSecondAssetKind = 1;

u64 NowMs() { return u64(TimeProvider::GetTime(Clock::Get()).GetMs()); }

// Without a dispatcher the data set is dropped and the caller is not told.
void PostDataSet(const char* name) {
    if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->PostSession(CFixedString<64>(name).c_str());
}

// The account id of the sign-in payload: its two words, low word first.
u64 AccountId(const CEventDataQEXSignIn& e) { return u64(e.m_auValues[0]) | u64(e.m_auValues[1]) << 32; }

}  // namespace

GameSessionTelemetryBuilder::GameSessionTelemetryBuilder(const STelemetryBuilderContext& context)
    : TelemetryBuilder(context), m_gameModeValue(TelemetryEnums::kGameMode) {
    // The event manager must be initialised by now: Subscribe does nothing otherwise, and no other
    // place calls it with true.
    Subscribe(true);
}

GameSessionTelemetryBuilder::~GameSessionTelemetryBuilder() {
    Subscribe(false);
    // The providers unregister themselves as they go.
}

void GameSessionTelemetryBuilder::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    SubscribeRows(events, this, kHandlers, on);
    m_bSubscribed = on;
}

// The game's primary user comes first; the telemetry session's is used only when there is no game.
u32 GameSessionTelemetryBuilder::CurrentUser() const {
    if (m_pGame) return m_pGame->GetPrimaryUserHandle();
    return TelemetrySession::GetPrimaryUser();
}

OnlineUserService* GameSessionTelemetryBuilder::UserService() {
    // Looked up at each use: a pointer kept from an earlier lookup would
    // outlive a registry shut down and made again.
    return OnlineUserService::Find();
}

CFixedString<32> GameSessionTelemetryBuilder::BuildConsoleId(u32 modelId, const u8 (&identifier)[16]) {
    // The text needs at most 42 characters, ten for the longest model part and 32 for the bytes,
    // so the loop's bounds never cut it. The cut comes with the 32-character string: model 0x12
    // gives "d12m", which leaves room for 27 digits, that is thirteen bytes and the first digit of
    // the fourteenth.
    char text[128];
    int n = std::snprintf(text, sizeof text, "d%02Xm", modelId);
    for (u32 i = 0; i < 16 && n > 0 && size_t(n) < sizeof text; ++i)
        n += std::snprintf(text + n, sizeof text - size_t(n), "%02X", identifier[i]);
    return CFixedString<32>(text);
}

void GameSessionTelemetryBuilder::Begin() {
    if (m_bBound) return;
    const CFixedString<64> session(kSession);
    const CFixedString<64> none("");
    // The session is announced before its values are published, and End announces its close after
    // they are gone.
    TelemetrySession::Post(0, session, none);
    TelemetrySessionContext* context = nullptr;
    TelemetrySessionContext::Create(context, session, none);
    // The id is copied, so g does not depend on the context's own storage.
    const CFixedString<85> group(TelemetrySessionContext::GetId(context));
    const char* g = group.c_str();

    m_writeDateTime.Publish("TELEMETRY_WRITE_DATETIME", g, NowMs());
    // Set once per binding and then left alone, because it becomes the second half of the session
    // id. The write time above starts with the same clock but is renewed in each bound Update.
    m_timestamp.Publish("TELEMETRY_TIMESTAMP", g, NowMs());
    // No user is known online yet.
    m_cvnId.Publish("TELEMETRY_CVNID", g, 0);
    m_sessionId.Publish("TELEMETRY_SESSIONID", g, CFixedString<64>(""));
    m_abTestGroup.Publish("TELEMETRY_ABTESTGROUP", g, CFixedString<8>(""));
    // The mode may already be known: its event is heard before Begin as well, and -1 stands until
    // then.
    m_gameModeValue.Publish("TELEMETRY_GAMEMODE", g, m_iGameMode);
    m_changelist.Publish("TELEMETRY_CHANGELIST", g, m_pGame ? m_pGame->GetDataVersionNumber() : 0);
    // Zeroed so that bytes the platform call leaves unwritten do not put stack contents into the
    // console id.
    u8 identifier[16] = {};
    lkPlatform::getDeviceId(identifier, sizeof identifier);
    m_consoleId.Publish("TELEMETRY_CONSOLE_ID", g, BuildConsoleId(Device::GetModelId(), identifier));
    char os[128];
    // The only value that may stay unpublished; End unregisters it all the same.
    if (Device::GetOSVersion(os, sizeof os)) m_osVersion.Publish("TELEMETRY_OS_VERSION", g, CFixedString<32>(os));
    m_cloudConfigVersion.Publish("TELEMETRY_CLOUDCONFIG_VERSION", g, u32(std::atoi(kCloudConfigVersion)));
    m_gamerTag.Publish("TELEMETRY_GAMER_TAG", g, CFixedString<64>(""));
    m_vantaSectionsLevel.Publish("TELEMETRY_GUIT_VANTA_SECTIONS_LEVEL", g, 0);
    m_maxMultiplierLevel.Publish("TELEMETRY_GUIT_MAX_MULTIPLIER_LEVEL", g, 0);
    m_multStreakCounterLevel.Publish("TELEMETRY_GUIT_MULT_STREAK_COUNTER_LEVEL", g, 0);
    m_baseScoreLevel.Publish("TELEMETRY_GUIT_BASESCORE_LEVEL", g, 0);
    m_branchName.Publish("TELEMETRY_BRANCH_NAME", g, CFixedString<32>(kBranchName));
    m_qexId.Publish("TELEMETRY_QEX_ID", g, 0);
    const char* language = Language::ToCode(GameUtils::GetGameLanguage());
    m_language.Publish("TELEMETRY_LANGUAGE", g, CFixedString<8>(language ? language : ""));
    m_playerPlaceholder4.Publish("TELEMETRY_PLAYER_PLACEHOLDER_4", g, 0);
    m_purchasesPlaceholder3.Publish("TELEMETRY_PURCHASES_PLACEHOLDER_3", g, CFixedString<32>(""));
    for (u32 i = 0; i < kMemoryPlaceholders; ++i) {
        char key[48];
        // Index 0 becomes the suffix 02 and index 21 becomes 23.
        std::snprintf(key, sizeof key, "TELEMETRY_MORE_MEM_PLACEHOLDER_%02u", i + 2);
        m_amMemoryPlaceholders[i].Publish(key, g, CFixedString<32>(""));
    }

    m_bBound = true;
    TelemetrySessionContext::Release(context);
}

void GameSessionTelemetryBuilder::End() {
    if (!m_bBound) return;
    // These twenty and the 22 placeholders make up the 42 of kValueCount. A value added to Begin
    // belongs in this list too.
    TelemetryProvider* const values[] = {
        &m_writeDateTime,      &m_timestamp,          &m_cvnId,          &m_sessionId,
        &m_abTestGroup,        &m_gameModeValue,      &m_changelist,     &m_consoleId,
        &m_osVersion,          &m_cloudConfigVersion, &m_gamerTag,       &m_vantaSectionsLevel,
        &m_maxMultiplierLevel, &m_multStreakCounterLevel, &m_baseScoreLevel, &m_branchName,
        &m_qexId,              &m_language,           &m_playerPlaceholder4, &m_purchasesPlaceholder3,
    };
    for (TelemetryProvider* p : values) p->Unregister();
    for (TelemetryString<32>& p : m_amMemoryPlaceholders) p.Unregister();
    TelemetrySession::Post(1, CFixedString<64>(kSession), CFixedString<64>(""));
    // The connection and posting flags are kept, so binding again within the same connection does
    // not post the player and main data sets a second time.
    m_bBound = false;
}

void GameSessionTelemetryBuilder::Update(f32) {
    if (m_bBound && m_writeDateTime.IsRegistered()) m_writeDateTime.SetValue(NowMs());
    // While the group is assigned and the game data sets are still owed, the channel start below
    // has to wait, even with its three flags up. It is looked at when the group is not known yet,
    // or in a later frame once the data sets are posted.
    if (!m_bGameDataSetsPosted && m_bABGroupAssigned) {
        if (m_bConnected && m_bOnlineReady && m_bBound) {
            // The latch takes the sign-in flag's value: with sign-in still open it stays false and
            // the next frame tries again; once finished, it closes and the sets go out once.
            m_bGameDataSetsPosted = m_bSignInFinished;
            if (m_bSignInFinished) PostGameDataSets();
        } else {
            m_bGameDataSetsPosted = false;
        }
    } else if (m_bSuperstarStatsReady && m_bFirstAssetIdReady && m_bSecondAssetIdReady) {
        PostDataSet(kChannelStartedDataSet);
        // All three signals are used up by the post, so the next channel start needs each of them
        // anew.
        m_bSuperstarStatsReady = false;
        m_bFirstAssetIdReady = false;
        m_bSecondAssetIdReady = false;
    }
    if (m_bBound && m_gameModeValue.IsRegistered()) m_gameModeValue.SetValue(m_iGameMode);
}

// Fills in the online user, builds the session id, posts the two data sets and then tells
// listeners, in that order. With no active user, or an online id of 0, the values keep what they
// had and the posts still go out.
void GameSessionTelemetryBuilder::PostGameDataSets() {
    PodArray<u32> users;
    IUserProfileRegistry& profiles = UserProfileRegistry::Get();
    profiles.GetActiveUsers(users);
    if (users.Count() > 0) {
        // The first active user is taken here, not the one CurrentUser gives.
        const u32 handle = users[0];
        OnlineUserService* service = UserService();
        const u64 id = service ? service->GetUserID(handle) : 0;
        if (id != 0) {
            if (m_cvnId.IsRegistered()) m_cvnId.SetValue(id);
            const char* name = profiles.GetUserName(handle);
            m_gamerTag.SetValue(CFixedString<64>(name ? name : "UNKNOWN"));
        }
    }
    // Has to follow the user id's update, since the text is built from that value.
    UpdateSessionId();
    PostDataSet(kPlayerDataSet);
    PostDataSet(kMainDataSet);

    // Sent after the data sets, with this builder as payload, so a listener can read the final
    // user id and timestamp from it.
    CEventDataTelemetryGameSessionStarted started;
    started.m_pSession = this;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(kSessionStartedEvent), SEventArg::Payload(&started));
}

void GameSessionTelemetryBuilder::UpdateSessionId() {
    CFixedString<64> id;
    // User 7 with timestamp 1000 gives "7-1000"; without an online user it is "0-1000". Two 64-bit
    // numbers and the dash take at most 41 characters, so the string never cuts them.
    id.Format("%llu-%llu", static_cast<unsigned long long>(m_cvnId.GetLocked()),
              static_cast<unsigned long long>(m_timestamp.GetLocked()));
    m_sessionId.SetValue(id);
}

void GameSessionTelemetryBuilder::OnCorventReady(u32, u32, u32, uptr) { m_bOnlineReady = true; }

void GameSessionTelemetryBuilder::OnCorventConnected(u32, u32, u32, uptr) { m_bConnected = true; }

// Opens the way for another round of data sets, which then needs a new connection, ready event and
// group assignment. The sign-in flag stays up, so a finished or cancelled sign-in is not waited
// for again.
void GameSessionTelemetryBuilder::OnCorventDisconnected(u32, u32, u32, uptr) {
    m_bConnected = false;
    m_bOnlineReady = false;
    m_bGameDataSetsPosted = false;
    m_bABGroupAssigned = false;
}

void GameSessionTelemetryBuilder::OnGameModeStarted(u32, u32 kind, u32, uptr value) {
    // Only stored here; Update carries it to the published value, so the event also counts while
    // unbound.
    if (const auto* e = PayloadAs<CEventDataGameModeStarted>(kind, value)) m_iGameMode = e->m_iGameMode;
}

void GameSessionTelemetryBuilder::OnSuperstarStatsReady(u32, u32, u32, uptr) { m_bSuperstarStatsReady = true; }

void GameSessionTelemetryBuilder::OnCustomisationAssetIdReady(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataCustomisationParticipantAssetIDReady>(kind, value);
    // The local participant's user is the payload's slot word.
    if (!e || u32(e->m_iSlot) != CurrentUser()) return;
    // The two kinds may arrive in either order, and other kinds change nothing.
    if (e->m_iValue == kSecondAssetKind) m_bSecondAssetIdReady = true;
    if (e->m_iValue == kFirstAssetKind) m_bFirstAssetIdReady = true;
}

void GameSessionTelemetryBuilder::OnGuitarModifierChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarModifierChanged>(kind, value);
    // Only the player at index 0 is reported. Levels that arrive while unbound are not kept for a
    // later Begin.
    if (!e || !m_bBound || PlayerPayload::GetPlayerIndex(*e) != 0) return;
    // The payload's order: base score, vanta sections, maximum multiplier,
    // multiplier streak counter.
    TelemetryValue<u32>* const targets[] = {&m_baseScoreLevel, &m_vantaSectionsLevel, &m_maxMultiplierLevel,
                                            &m_multStreakCounterLevel};
    // Index i must mean the same modifier in the payload and in targets, and kModifierCount must
    // not exceed the four targets.
    for (u32 i = 0; i < CEventDataGuitarModifierChanged::kModifierCount; ++i)
        if (targets[i]->IsRegistered()) targets[i]->SetValue(e->m_auModifiers[i]);
}

void GameSessionTelemetryBuilder::OnQEXSignInCompleted(u32, u32 kind, u32, uptr value) {
    // Raised before the payload is looked at: the flow has ended even if no account id can be
    // read, and the data sets wait only for that end.
    m_bSignInFinished = true;
    const auto* e = PayloadAs<CEventDataQEXSignIn>(kind, value);
    // Words 5 and 1 give 1 * 4294967296 + 5 = 4294967301.
    if (e && m_bBound && m_qexId.IsRegistered()) m_qexId.SetValue(AccountId(*e));
}

void GameSessionTelemetryBuilder::OnQEXSignInCancelled(u32, u32, u32, uptr) { m_bSignInFinished = true; }

void GameSessionTelemetryBuilder::OnFileDownloaded(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<COnlineFileDownloadedEventData>(kind, value);
    if (!e) return;
    // Goes out under its own element and session, so it works with or without a bound game
    // session.
    auto* event = new CTelemetryEvent_FileDownloads();
    event->m_szDescription.Assign(e->GetFileName().c_str());
    TelemetryItem item;
    TelemetryItem::Find(item, kDownloadElement, kDownloadSession);
    TelemetryItem::Post(item, event);
    TelemetryItem::Reset(item);
}

void GameSessionTelemetryBuilder::OnABTestGroupAssigned(u32, u32 kind, u32, uptr value) {
    // While unbound the flag is not raised either, so it never stands for a group that was not
    // handed to its value.
    if (!m_bBound) return;
    const auto* e = PayloadAs<CEventDataABTestGroup>(kind, value);
    if (!e) return;
    m_abTestGroup.SetValue(CFixedString<8>(e->m_szGroup.c_str()));
    m_bABGroupAssigned = true;
}

// The new builder already listens, but its values are published only when Begin is called.
TelemetryBuilder* MakeGameSessionTelemetryBuilder(const STelemetryBuilderContext& context) {
    return new GameSessionTelemetryBuilder(context);
}
