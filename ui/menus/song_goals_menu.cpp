/*
 * Shows the goals of a single song in the movie's carousel. SetTrackDetails stores the texts and
 * the goal data object before the switch; OnEnter passes the object on and PopulateOptions writes
 * the texts into the movie. RequestGoals sends m_GoalDelegate to the song goals feature, and the
 * answer arrives in OnSongGoals, which builds a new vector of goal items. An answer that finds no
 * live Flash member is dropped, so the member must exist by then for the goals to show.
 */
#include "ui/menus/song_goals_menu.h"

#include "core/service/service_registry.h"
#include "core/type/field_descriptor.h"
#include "game/rules/goals/song_goals.h"
#include "game/session/players.h"
#include "platform/display_host.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/game/game_host_standin.h"

ENGINE_REGISTER_TYPE(CSongGoalsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongGoalsMenu>, &DeclareNoFields);

using FlashKit::Value;

// The delegate is bound once and kept, because the destructor finds this menu's requests by
// comparing trackers with the same value.
CSongGoalsMenu::CSongGoalsMenu() : m_GoalDelegate(this, &CSongGoalsMenu::OnSongGoals) {}

CSongGoalsMenu::~CSongGoalsMenu() {
    // A request still out must not answer a gone menu.
    ServiceRegistry* registry = ServiceRegistry::Instance();
    if (SongGoals* goals = dynamic_cast<SongGoals*>(registry ? registry->GetFeature(SongGoals::kKey) : nullptr)) {
        // The menu does not remember which tracker took its request, so it checks them all and
        // empties only the callbacks that are its own.
        for (u32 i = 0; i < goals->GetTrackerCount(); ++i) {
            CSongGoalTracker& tracker = const_cast<CSongGoalTracker&>(goals->GetTracker(i));
            if (tracker.m_Callback == m_GoalDelegate) tracker.m_Callback.Reset();
        }
    }
    m_GoalData.SetUndefined();
}

void CSongGoalsMenu::SetTrackDetails(const char* bandName, const char* songTitle, const char* icon,
                                     const Value& goalData) {
    // A null text is stored as an empty one, so PopulateOptions always has a string to hand to the
    // movie.
    m_szBandName.Assign(bandName ? bandName : "");
    m_szSongTitle.Assign(songTitle ? songTitle : "");
    m_szIcon.Assign(icon ? icon : "");
    m_GoalData = goalData;
}

bool CSongGoalsMenu::RequestGoals(u32 trackId) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    SongGoals* goals = dynamic_cast<SongGoals*>(registry ? registry->GetFeature(SongGoals::kKey) : nullptr);
    return goals && goals->RequestSongGoals(trackId, m_GoalDelegate);
}

// The object goes to the movie as it was handed over, or as Null when SetTrackDetails has not run.
void CSongGoalsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this))
        flash->GetMemberObject().Invoke("setGoalData", nullptr, &m_GoalData, 1);
}

void CSongGoalsMenu::PopulateOptions(i32) {
    if (DisplayHost::IsExternalDisplayActive()) return;
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    Value details;
    // The movie's own details object is fetched, changed and handed back through setTrackDetails;
    // a movie without that member is left alone.
    if (!flash->GetMember("m_trackDetails", &details)) return;
    details.SetMember("m_sBandName", Value(m_szBandName.c_str()));
    details.SetMember("m_sSongTitle", Value(m_szSongTitle.c_str()));
    details.SetMember("m_sIcon", Value(m_szIcon.c_str()));
    flash->GetMemberObject().Invoke("setTrackDetails", nullptr, &details, 1);
}

// Without a first player or a live member the answer is ignored. A locked goals feature or a null
// answer instead turns the carousel off.
void CSongGoalsMenu::OnSongGoals(CSongGoalTracker* goals) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !players->GetPlayerAtIndex(0)) return;
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    CGameUI* ui = FindGameUIContainer();
    if (!ui || !ui->IsUIUnlocked(kGoalsFeature) || !goals) {
        flash->GetMemberObject().Invoke("disableCarousel");
        return;
    }
    FlashKit::Movie* movie = CScaleformManager::FindMovie(flash->GetMovieId());
    if (!movie) return;
    Value vector;
    // A new vector for each answer, so goals of an earlier song cannot remain in it.
    movie->CreateObject(&vector, kGoalVectorClass);
    for (u32 g = 0; g < goals->GetGoalCount(); ++g) {
        const SSongGoal& goal = goals->GetGoal(g);
        // Goals without a rating are left out and the vector closes up: tiers 1, 4 and 2 give two
        // items.
        if (goal.m_uTier == kNoGoal) continue;
        Value item;
        movie->CreateObject(&item, kGoalItemClass);
        item.SetMember("m_label", Value(goal.m_szText.c_str()));
        item.SetMember("m_rating", Value::UInt(goal.m_uTier));
        item.SetMember("m_state", Value::UInt(goal.m_eGoalState));
        vector.PushBack(item);
    }
    // Enabled before the goals arrive, which also undoes a disableCarousel from an earlier answer.
    // This happens even when the vector ended up empty.
    flash->GetMemberObject().Invoke("enableCarousel");
    flash->GetMemberObject().Invoke("OnSongGoalRetrieved", nullptr, &vector, 1);
}
