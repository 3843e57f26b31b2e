#pragma once
// The guitar logic of a test's ruleset: one "Play" state holding the
// judgement's traits, those of a controller or, in touch play, those of the
// touch screen.
#include "game/component/gamehaviour.h"
#include "game/rules/guitar/guitar_traits.h"

#include <initializer_list>
#include <vector>

inline CGamehaviour* MakeJudgementLogic(bool touch = false) {
    auto* g = new CGamehaviour();
    g->m_pStates = new CGamehaviour_StateContainer();
    auto* s = new CGamehaviour_State();
    s->SetName("Play");
    s->m_pUpdates = new CGamehaviour_UpdateContainer();
    std::vector<IGamehaviour_Update*> traits;
    if (touch)
        traits = {new CTraitTouchChecker(), new CTraitTapValidator(), new CTraitStrumToleranceChecker()};
    else
        traits = {new CTraitStrumValidator(), new CTraitStrumToleranceChecker(), new CTraitButtonChecker()};
    for (IGamehaviour_Update* t : std::initializer_list<IGamehaviour_Update*>{
             new CTraitSingleNoteHandler(), new CTraitChordHandler(), new CTraitGemHitMarker(),
             new CTraitStrumTimerReducer(), new CTraitResultHandler(), new CTraitBadStrumResultHandler(),
             new CTraitBatchResultHandler(), new CTraitMissedBatchHandler()})
        traits.push_back(t);
    for (IGamehaviour_Update* t : traits) s->m_pUpdates->m_updates.Append(t);
    g->m_pStates->m_states.Append(s);
    return g;
}
