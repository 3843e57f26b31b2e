/*
 * Feeds festival posts to a Scaleform movie while an external display is active. Binding loads one
 * language's XML into a record per festival position, and menu, results and game-mode events
 * switch the feed on or off and set the festival, set and rating that select the lists. Update
 * counts m_fTimer down, advances m_uStep, gets that step's items from StepList, has Pick choose
 * one and passes it to Show. The records live as long as the element, the outro handler only as
 * long as a binding.
 */
#include "ui/frontend/game_ui_social_feed.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/setlist_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "platform/display_host.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/festival_guide_menu.h"
#include "ui/frontend/festival_menus.h"
#include "ui/frontend/game_ui_member.h"
#include "ui/frontend/results_menus.h"
#include "ui/menus/menu.h"

#include <chrono>
#include <cstring>

ENGINE_REGISTER_TYPE(CGameUISocialFeed, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUISocialFeed>,
                     &DeclareNoFields);

using FlashKit::Value;
using namespace SocialFeed;

// Carries the movie's outro call to the element. It is reference counted and can outlive its
// owner, so a cleared m_pOwner turns late calls into no-ops.
class CGameUISocialFeed::COutroHandler final : public FlashKit::FunctionHandler {
public:
    explicit COutroHandler(CGameUISocialFeed* owner) : m_pOwner(owner) {}
    void Call(const FlashKit::CallParams&) override {
        if (m_pOwner) m_pOwner->OnOutroComplete();
    }
    // The movie may keep the function after the element let it go.
    void Forget() { m_pOwner = nullptr; }

private:
    CGameUISocialFeed* m_pOwner;
};

namespace {

// The results configuration's names of the performance bands 0 to 5.
const char* const kBandNames[] = {"Invalid", "Negative", "Average", "Positive", "Perfect", "Max"};
// The position in this array is the m_iRating value and the first index into a record's feedback,
// so the order must follow the records.
const char* const kRatingNames[] = {"Negative", "Average", "Positive", "Perfect"};

// The festival's position among the (at most four) festivals; -1 when absent.
i32 FestivalSlot(const CFestival* festival) {
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!festival || !festivals) return -1;
    for (u32 i = 0; i < festivals->GetFestivalCount() && i < kFestivals; ++i)
        if (festivals->GetFestival(i) == festival) return i32(i);
    return -1;
}

const CFestival* CurrentFestival() {
    const CGame* game = CGame::GetInstance();
    return game ? game->m_pCurrentFestival : nullptr;
}

template <class M>
bool IsMenu(const CTypeInfo* type) {
    // Types derived from M match too; a null type matches nothing.
    return type && type->IsKindOf(M::s_TypeInfo.NameHash());
}

u32 Seed() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits of the millisecond clock, the part that changes from one
    // start to the next.
    return u32(u64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
}

}  // namespace

CGameUISocialFeed::CGameUISocialFeed() : m_random(Seed()) {
    // Allocated once and freed in the destructor, so the pointers are valid for the element's
    // whole life and loading only clears and refills them.
    for (SFestivalRecord*& r : m_apRecords) r = new SFestivalRecord();
}

CGameUISocialFeed::~CGameUISocialFeed() {
    Subscribe(false);
    if (m_pOutro) {
        m_pOutro->Forget();
        m_pOutro->Release();
        m_pOutro = nullptr;
    }
    for (SFestivalRecord*& r : m_apRecords) {
        delete r;
        r = nullptr;
    }
}

const char* CGameUISocialFeed::FeedFilePath(const char* code) {
    static const struct {
        const char* code;
        const char* path;
    } kFiles[] = {
        {"de", "UI/SocialFeed/Translations/de.xml"},
        {"es", "UI/SocialFeed/Translations/es.xml"},
        {"fr", "UI/SocialFeed/Translations/fr.xml"},
        {"it", "UI/SocialFeed/Translations/it.xml"},
    };
    // The match is exact and case sensitive; a null or unlisted code falls back to the English
    // file.
    for (const auto& f : kFiles)
        if (code && !std::strcmp(code, f.code)) return f.path;
    return "UI/SocialFeed/Translations/en.xml";
}

void CGameUISocialFeed::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    static const TEventHandlerRow<CGameUISocialFeed> kRows[] = {
        {"EVENT_ENTERED_MENU", &CGameUISocialFeed::OnEnteredMenu},
        {"EVENT_STATE_RESULTS_ENTER", &CGameUISocialFeed::OnResultsEnter},
        {"EVENT_GAMEMODE_QB_STARTED", &CGameUISocialFeed::OnGameModeStarted},
    };
    SubscribeRows(events, this, kRows, on);
    m_bSubscribed = on;
}

void CGameUISocialFeed::OnBound() {
    // A bind without an unbind before it still holds the old handler. It is detached before the
    // release, because the movie may hold a reference of its own.
    if (m_pOutro) {
        m_pOutro->Forget();
        m_pOutro->Release();
    }
    m_pOutro = new COutroHandler(this);
    Subscribe(true);
    Load();
}

void CGameUISocialFeed::OnUnbind() {
    Subscribe(false);
    if (m_pOutro) {
        m_pOutro->Forget();
        m_pOutro->Release();
        m_pOutro = nullptr;
    }
    // The member dies with the movie; the next load adds a fresh one.
    m_bMemberAdded = 0;
}

void CGameUISocialFeed::Load() {
    const CGame* game = CGame::GetInstance();
    const char* path = FeedFilePath(game ? game->GetLanguageCode() : nullptr);
    // A load again reads into empty records, so the upcoming lists never
    // point into lists that the new items moved.
    for (SFestivalRecord* r : m_apRecords) r->Clear();
    // Stays 0 on every early return below, including a failed parse, and Update shows nothing
    // while it is 0.
    m_bLoaded = 0;
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file = assets ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
    if (!file || !file->GetBuffer() || !file->GetSize()) return;
    SSettings settings;
    if (!Parse(reinterpret_cast<const char*>(file->GetBuffer()), u32(file->GetSize()), m_apRecords, settings)) return;
    m_bLoaded = 1;
    // A new interval does not touch a countdown already running; it applies when the timer is next
    // reset.
    if (settings.hasFrequency) m_fInterval = settings.frequency;
    if (settings.hasDisplayTime) {
        m_uDisplayTime = settings.displayTime;
        const Value time = Value::UInt(settings.displayTime);
        GameUIMember::Call(member, "SetDisplayeTime", &time, 1);
    }
}

void CGameUISocialFeed::OnOutroComplete() {
    // Once the member is gone, the cleared flag makes Show add it again, and install the outro
    // function again, for the next item.
    GameUIMember::Remove(&movieId, member);
    m_bMemberAdded = 0;
}

void CGameUISocialFeed::Activate() {
    // A feed that is already active keeps its countdown, so entering the band select menu twice
    // does not delay the next item.
    if (!DisplayHost::IsExternalDisplayActive() || m_bActive) return;
    m_bActive = 1;
    m_fTimer = m_fInterval;
}

void CGameUISocialFeed::Deactivate() {
    if (!m_bActive) return;
    m_bActive = 0;
    m_fTimer = m_fInterval;
}

void CGameUISocialFeed::OnEnteredMenu(u32, u32 kind, u32, uptr value) {
    // Without a current festival the last slot is kept, so the feed can go on with the same
    // record.
    if (const CFestival* festival = CurrentFestival()) m_iFestival = FestivalSlot(festival);
    const CMenuEnteredEventData* entered = PayloadAs<CMenuEnteredEventData>(kind, value);
    // A payload of another type leaves type null, which matches no menu below and so switches the
    // feed off.
    const CTypeInfo* type = entered && entered->menu ? entered->menu->GetTypeInfo() : nullptr;
    if (IsMenu<CFestivalBandSelectMenu>(type)) {
        Activate();
    } else if (IsMenu<CFestivalGuideMenu>(type) || IsMenu<CFestivalIntroMenu>(type) || IsMenu<CFestivalMenu>(type) ||
               IsMenu<CFestivalSetlistMenu>(type) || IsMenu<CResultsMenu>(type)) {
        // These keep the feed as it is.
    } else {
        Deactivate();
    }
}

void CGameUISocialFeed::OnResultsEnter(u32, u32, u32, uptr) {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerForRole(kRoleGuitar, 0) : nullptr;
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    if (stats) {
        const CTrackSessionStats* results = stats->GetTrackStats();
        const u32 band = results && results->IsOpen() ? results->GetSetlistCrowdRating() : 0;
        // Band and rating are matched by name because their numbers differ: band 3 is "Positive",
        // which is rating 2. "Invalid" and "Max" have no rating of that name and leave m_iRating
        // as it was.
        const char* name = kBandNames[band < 6 ? band : 0];
        for (u32 r = 0; r < 4; ++r)
            if (!std::strcmp(name, kRatingNames[r])) m_iRating = i32(r);
    }
    const CFestival* festival = CurrentFestival();
    const CGameData* data = CGameData::Get();
    const CAct* act = data ? data->m_pCurrentAct : nullptr;
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!festival || !act) return;
    // Reset first, so an act that is not found leaves -1 and StepList gives no feedback for it.
    m_iSet = -1;
    for (u32 i = 0; festivals && i < festivals->GetActCount(festival); ++i)
        if (festivals->GetAct(festival, i) == act) m_iSet = i32(i);
    // Update advances the step before using it, so the first item tried after the results is step
    // 2, the band's feedback.
    m_uStep = 1;
    Activate();
    // Must follow Activate, which sets the timer to the full interval when it switches the feed
    // on.
    m_fTimer = kFeedbackDelay;
}

void CGameUISocialFeed::OnGameModeStarted(u32, u32 kind, u32, uptr value) {
    const CEventDataGameModeStarted* started = PayloadAs<CEventDataGameModeStarted>(kind, value);
    if (started && started->m_iGameMode == 1) Deactivate();
}

const SFestivalRecord* CGameUISocialFeed::Current() const {
    return m_iFestival >= 0 && m_iFestival < i32(kFestivals) ? m_apRecords[m_iFestival] : nullptr;
}

i32 CGameUISocialFeed::CompletedSets() const {
    IFestivalManager* festivals = FestivalAccess::Get();
    const CFestival* festival = festivals && m_iFestival >= 0 ? festivals->GetFestival(u32(m_iFestival)) : nullptr;
    if (!festival) return 0;
    i32 n = 0;
    for (u32 i = 0; i < festivals->GetActCount(festival); ++i) {
        // An act without a progress object counts as not completed.
        const IActProgress* progress = festivals->GetActProgress(festivals->GetAct(festival, i));
        n += progress && progress->IsCompleted() ? 1 : 0;
    }
    return n;
}

// Maps a step to its items. The result is either a returned list or, for step 5 alone, a list of
// pointers handed back through upcoming; both null means the step has nothing to show now.
const ItemList* CGameUISocialFeed::StepList(u32 step, PodArray<SItem*>*& upcoming) {
    upcoming = nullptr;
    SFestivalRecord* record = m_iFestival >= 0 && m_iFestival < i32(kFestivals) ? m_apRecords[m_iFestival] : nullptr;
    if (!record) return nullptr;
    // Rating and set index the feedback arrays directly, so both must be in range; until results
    // have set them the feedback steps yield nothing.
    const bool feedback = m_iRating >= 0 && m_iRating < i32(kRatings) && m_iSet >= 0 && m_iSet < i32(kSets);
    switch (step) {
        case 0:
        case 4:
        case 8: return &record->generic.lists[kFan];
        case 1:
        case 3: return feedback ? &record->feedback[m_iRating][m_iSet].lists[kFan] : nullptr;
        case 2: return feedback ? &record->feedback[m_iRating][m_iSet].lists[kBand] : nullptr;
        case 5: {
            IFestivalManager* festivals = FestivalAccess::Get();
            const CFestival* festival = festivals ? festivals->GetFestival(u32(m_iFestival)) : nullptr;
            if (!festival) return nullptr;
            u32 choices[kMaxUpcomingChoices];
            u32 count = 0;
            // The act's position doubles as the index into upcomingItems, hence the kSets bound,
            // and the count bound protects the local array. If acts 1 and 3 are unlocked and not
            // completed, choices holds 1 and 3 and one of them is drawn.
            for (u32 i = 0; i < festivals->GetActCount(festival) && i < kSets && count < kMaxUpcomingChoices; ++i) {
                const CAct* act = festivals->GetAct(festival, i);
                const IActProgress* progress = festivals->GetActProgress(act);
                if (act && !(progress && progress->IsCompleted()) && ConcertSelectMenus::IsActUnlocked(*act))
                    choices[count++] = i;
            }
            if (!count) return nullptr;
            upcoming = &record->upcomingItems[choices[GameUtils::RandomUInt32(0) % count]];
            return nullptr;
        }
        case 6: return &record->generic.lists[kRadio];
        case 7:
        case 9: {
            // The progress posts are stored by number of completed sets: three completed read
            // progress[2]. With none completed there is no entry, and the step is skipped.
            const i32 n = CompletedSets();
            if (n < 1 || n - 1 >= i32(kSets)) return nullptr;
            return &record->progress[n - 1].lists[step == 7 ? kFan : kRadio];
        }
        default: return nullptr;
    }
}

// Returns an index below n, preferring items whose shown flag is clear. Both callers check that
// the list is not empty first.
u32 CGameUISocialFeed::Pick(u32 n, const std::function<SItem&(u32)>& at) {
    const auto draw = [&] {
        const f32 x = f32(n) * f32(m_random.Next()) * (1.0f / 4294967296.0f);
        const u32 k = u32(x);
        // A draw near the top of the 32-bit range rounds up in f32 and can give k equal to n; that
        // case becomes 0.
        return k < n ? k : 0u;
    };
    const u32 k = draw();
    u32 clear = 0;
    for (u32 i = 0; i < n; ++i) clear += at(i).shown ? 0 : 1;
    // When every flag is set they are all cleared and a plain new draw decides among all the
    // items.
    if (!clear) {
        for (u32 i = 0; i < n; ++i) at(i).shown = 0;
        return draw();
    }
    // The k-th item with a clear flag, counted cyclically from item 0.
    u32 left = k % clear;
    for (u32 i = 0; i < n; ++i) {
        if (at(i).shown) continue;
        if (left == 0) return i;
        --left;
    }
    return 0;
}

void CGameUISocialFeed::Show(SItem& item) {
    // The member is added only when there is an item to show, and the outro function goes with it,
    // since a fresh member does not have it yet.
    if (!m_bMemberAdded && GameUIMember::Add(&movieId, scaleformObject.c_str(), member)) {
        m_bMemberAdded = 1;
        if (m_pOutro) CScaleformManager::InstallFunction(&movieId, member, kOutroFunction, m_pOutro);
    }
    // m_iFestival is in range here: StepList yields nothing for a slot outside the records, so the
    // cast never sees -1.
    const Value args[4] = {Value::UInt(item.icon), Value(item.text.c_str()), Value::UInt(u32(m_iFestival)), Value("")};
    GameUIMember::Call(member, "SetSocialFeed", args, 4);
}

void CGameUISocialFeed::Update(f32 dt) {
    // A timer at or below zero does not run, so an interval of zero would leave an active feed
    // silent.
    if (!m_bActive || m_fTimer <= 0.0f) return;
    m_fTimer -= dt;
    if (m_fTimer > 0.0f) return;
    m_fTimer = m_fInterval;
    // Steps without items are skipped within the same tick instead of costing a full interval
    // each. The step reached is kept, so the next tick goes on from there.
    for (u32 attempt = 0; attempt < kTries; ++attempt) {
        // After step 9 the cycle returns to 4, so steps 1 to 3 with the set's feedback come round
        // again only after the next results.
        m_uStep = m_uStep + 1 > 9 ? 4 : m_uStep + 1;
        if (!m_bLoaded) continue;
        PodArray<SItem*>* upcoming = nullptr;
        // StepList returns the list as const, but Pick may clear the shown flags in it. The
        // records themselves are not const, so the cast is allowed.
        ItemList* list = const_cast<ItemList*>(StepList(m_uStep, upcoming));
        if (list && list->Count()) {
            Show((*list)[Pick(list->Count(), [&](u32 i) -> SItem& { return (*list)[i]; })]);
            return;
        }
        if (upcoming && upcoming->Count()) {
            Show(*(*upcoming)[Pick(upcoming->Count(), [&](u32 i) -> SItem& { return *(*upcoming)[i]; })]);
            return;
        }
    }
    // Reached when no try found an item, also when no file is loaded. The feed then stays off
    // until an event activates it again.
    Deactivate();
}
