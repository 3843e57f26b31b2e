#pragma once
// In-song awards from a guitar player's streak: hot start (the first notes
// all hit), strong finish (a long streak at the end) and full combo (no
// miss). Each shows a popup and posts its award event once per song.
#include "game/component/gamehaviour.h"
#include "game/rules/score/scoring_context.h"

class CGuitarTrackScoreState;

class CAwardTraitBase : public IGamehaviour_Update {
public:
    ~CAwardTraitBase() override;
    u32 Bind(void* first, u32) override;
    void BindContext(IObject* first);
    u32 Enter() override;
    u32 Exit() override;

    CGuitarScoringContext* m_pContext = nullptr;
    u8 m_bAwarded = 0;

protected:
    // A bound context whose player posts events, and no award yet.
    bool MayAward() const;
    CGuitarTrackScoreState* State() const;
    i32 PlayerIndex() const;
    void Popup(const char* key, u32 kind) const;
    void PostAward(const char* name) const;
    virtual void SubscribeExtra(bool) {}
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

class CTraitHotStart : public CAwardTraitBase {
    ENGINE_TYPE(CTraitHotStart)
public:
    u32 Update(f32) override;
};

class CTraitStrongFinish : public CAwardTraitBase {
    ENGINE_TYPE(CTraitStrongFinish)
public:
    u32 Update(f32) override;
};

class CTraitFullCombo : public CAwardTraitBase {
    ENGINE_TYPE(CTraitFullCombo)
public:
    // Its own extra subscription goes here, before the base is left.
    ~CTraitFullCombo() override { Exit(); }
    u32 Update(f32) override;

private:
    void SubscribeExtra(bool on) override;
    void OnDisabled(u32 context, u32 kind, u32 reserved, uptr value);
};
