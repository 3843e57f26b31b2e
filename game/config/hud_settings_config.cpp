/*
 * Binds small settings classes to their configuration keys and turns leaderboard indices into ids.
 * The widget and radio classes only register fields and leave the reading to the base class. The
 * leaderboard class also listens to the game parameter store, which supplies the offset its id
 * methods add during touch play. The track record at the end stands apart and just sets starting
 * values.
 */
#include "game/config/hud_settings_config.h"

#include "game/services/game_data.h"

#include "game/config/touch_play.h"
#include "game/config/track_listing.h"

#include <cfloat>
#include <cstring>

namespace {

// Row order of flags, and the first half of each key; kWidgetNames gives the column and the second
// half.
const char* const kGameTypePrefix[CGameTypeHUDSettings::kGameTypeCount] = {"ViredArozaz", "QBTV", "DivudErovoz"};
const char* const kWidgetNames[CGameTypeHUDSettings::kWidgetCount] = {"RockMeter", "ScoreBox", "Totem",
                                                                      "FailIndicator"};
const char* const kCrowdRatingKeys[6] = {"CrowdRatingNone",       "CrowdRatingTwoThumbsDown",
                                         "CrowdRatingOneThumbDown", "CrowdRatingOneThumbUp",
                                         "CrowdRatingTwoThumbsUp",  "CrowdRatingRockHand"};

// Sums in 64 bits, kept inside the 32-bit range.
i32 Clamp32(i64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v); }

}  // namespace

CGameTypeHUDSettings::CGameTypeHUDSettings() {
    // Zero means hidden, so a widget whose key is absent from the file is not shown.
    std::memset(flags, 0, sizeof(flags));
    for (u32 g = 0; g < kGameTypeCount; ++g)
        for (u32 w = 0; w < kWidgetCount; ++w) {
            CFixedString<64> key;
            // Row 1, column 2 gives "QBTV-Totem", which fills flags[1][2].
            key.Format("%s-%s", kGameTypePrefix[g], kWidgetNames[w]);
            RegisterBool(key.c_str(), &flags[g][w]);
        }
}

CGameTypeHUDSettings::~CGameTypeHUDSettings() = default;

CRadioConfig::CRadioConfig() {
    std::memset(CrowdRating, 0, sizeof(CrowdRating));
    RegisterFloat("RadioUpcomingFreqInSecs", &RadioUpcomingFreqInSecs);
    RegisterFloat("RandomToUpcomingLinesRatio", &RandomToUpcomingLinesRatio);
    for (u32 i = 0; i < 6; ++i) RegisterText(kCrowdRatingKeys[i], &CrowdRating[i]);
}

CRadioConfig::~CRadioConfig() = default;

namespace {
// The store's integer parameters (either integer kind).
class CStoreLookup final : public IGameParameterLookup {
public:
    explicit CStoreLookup(const CGameParameters& store) : m_rStore(store) {}
    bool FindInt(const char* name, i32& value) const override {
        const auto p = m_rStore.Find(name);
        // A parameter of another type counts as absent, and value is left untouched.
        if (!p || !p->IsInteger()) return false;
        value = p->GetInt();
        return true;
    }

private:
    const CGameParameters& m_rStore;
};
}  // namespace

CLeaderboardConfig::CLeaderboardConfig() {
    RegisterInt("StartQuickplayLeaderboardId", &StartQuickplayLeaderboardId);
    // Without game data nothing is listened to and touchOffset stays 0. The callback may run
    // inside AddListener, which works because the member initialisers have already run.
    if (CGameData* data = CGameData::Get()) {
        m_pListeningTo = &data->GetParameters();
        m_pListeningTo->AddListener(CGameParameters::Listener(this, &CLeaderboardConfig::OnParametersLoaded));
    }
}

CLeaderboardConfig::~CLeaderboardConfig() {
    // Only while the game data that holds the store is still there.
    if (m_pListeningTo && CGameData::Get() && &CGameData::Get()->GetParameters() == m_pListeningTo)
        m_pListeningTo->RemoveListener(CGameParameters::Listener(this, &CLeaderboardConfig::OnParametersLoaded));
}

void CLeaderboardConfig::OnParametersLoaded(CGameParameters* parameters) {
    // A null store keeps the previous offset, whereas a null lookup in OnGameParametersLoaded
    // resets it to kNoTouchOffset.
    if (!parameters) return;
    const CStoreLookup lookup(*parameters);
    OnGameParametersLoaded(&lookup);
}

i32 CLeaderboardConfig::OnGameParametersLoaded(const IGameParameterLookup* parameters) {
    i32 value = 0;
    touchOffset = parameters && parameters->FindInt(kTouchOffsetParameter, value) ? value : kNoTouchOffset;
    return touchOffset;
}

i32 CLeaderboardConfig::GetTrackLeaderboardId(const STrackRecord* track) const {
    if (!track || track->quickplayLeaderboardIndex < 0) return -1;
    // Adding in 64 bits keeps the sum of three 32-bit values exact until the clamp. Index 12 with
    // start id 1000 gives 1012, and with a touch offset of 500 in touch play 1512. With
    // kNoTouchOffset, any sum of 0 or more ends at 2147483647.
    i64 id = i64(track->quickplayLeaderboardIndex) + i64(StartQuickplayLeaderboardId);
    if (TouchPlay::IsActive()) id += touchOffset;
    return Clamp32(id);
}

// Takes an id that is already complete, so the start id is not added and negative ids are not
// singled out.
i32 CLeaderboardConfig::GetQueryLeaderboardId(i32 queryLeaderboardId) const {
    return Clamp32(i64(queryLeaderboardId) + (TouchPlay::IsActive() ? i64(touchOffset) : 0));
}

i32 CLeaderboardConfig::GetItemLeaderboardId(const ILeaderboardItem* item) const {
    if (!item) return -1;
    return Clamp32(i64(item->GetLeaderboardId()) + (TouchPlay::IsActive() ? i64(touchOffset) : 0));
}

// Both counts start full, so GetPart returns these zeros for 0 to 4 through the array.
CTrackConfig::CTrackConfig() {
    for (u32 i = 0; i < 5; ++i) parts[i] = second[i] = 0;
    partCount = secondCount = 5;
    values[0] = FLT_MAX;
    values[1] = 0.0f;
    // The lowest finite float is -FLT_MAX; FLT_MIN is the smallest positive normal value.
    values[2] = -FLT_MAX;
    values[3] = FLT_MAX;
    values[4] = -FLT_MAX;
}
