#pragma once
// The festival front end's running social feed on a second screen: short
// messages from the band, the fans and the radio about the festival, the
// set just played and how it went, the progress through the festival and
// the sets still to come. The messages come from the feed file of the
// current language; one is shown at a fixed interval, following a ten-step
// rotation of message kinds. Game thread only.
#include "core/signal/mersenne_twister.h"

#include <functional>

#include "ui/frontend/game_ui_element.h"
#include "ui/frontend/social_feed_file.h"

class CGameUISocialFeed final : public CGameUIElement {
    ENGINE_TYPE(CGameUISocialFeed)
public:
    static constexpr f32 kDefaultInterval = 20.0f;
    static constexpr f32 kFeedbackDelay = 0.1f;
    static constexpr u32 kFirstStep = 4;
    static constexpr u32 kTries = 10;
    static constexpr u32 kMaxUpcomingChoices = 20;
    static constexpr const char* kOutroFunction = "AS_SocialFeedOutroComplete";

    CGameUISocialFeed();
    ~CGameUISocialFeed() override;

    void Update(f32 deltaSeconds) override;
    void OnBound() override;
    void OnUnbind() override;

    // The feed file of a language code: de, es, fr and it have their own,
    // compared with their case; every other code reads the English one.
    static const char* FeedFilePath(const char* languageCode);
    // Empties the records and reads the file of the current language.
    void Load();
    // The movie's "AS_SocialFeedOutroComplete": the shown member goes.
    void OnOutroComplete();

    void OnEnteredMenu(u32 context, u32 kind, u32 reserved, uptr value);
    void OnResultsEnter(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameModeStarted(u32 context, u32 kind, u32 reserved, uptr value);

    u32 GetStep() const { return m_uStep; }
    f32 GetInterval() const { return m_fInterval; }
    f32 GetTimer() const { return m_fTimer; }
    bool IsActive() const { return m_bActive != 0; }
    bool IsLoaded() const { return m_bLoaded != 0; }
    i32 GetFestivalIndex() const { return m_iFestival; }
    i32 GetSetIndex() const { return m_iSet; }
    i32 GetRating() const { return m_iRating; }
    bool IsMemberAdded() const { return m_bMemberAdded != 0; }
    const SocialFeed::SFestivalRecord* GetRecord(u32 festival) const {
        return festival < SocialFeed::kFestivals ? m_apRecords[festival] : nullptr;
    }
    // The element's own generator, which picks among a list's items.
    MersenneTwister& GetRandom() { return m_random; }

private:
    class COutroHandler;

    void Subscribe(bool on);
    void Activate();
    void Deactivate();
    // The list of a rotation step for the current festival; null when the
    // step has nothing to offer now.
    const SocialFeed::ItemList* StepList(u32 step, PodArray<SocialFeed::SItem*>*& upcoming);
    const SocialFeed::SFestivalRecord* Current() const;
    i32 CompletedSets() const;
    // Shows one item of a list of n (either a list or upcoming pointers).
    void Show(SocialFeed::SItem& item);
    u32 Pick(u32 n, const std::function<SocialFeed::SItem&(u32)>& at);

    SocialFeed::SFestivalRecord* m_apRecords[SocialFeed::kFestivals] = {};
    u32 m_uStep = kFirstStep;
    f32 m_fInterval = kDefaultInterval;
    f32 m_fTimer = 0.0f;
    u32 m_bActive = 0;
    u32 m_bLoaded = 0;
    i32 m_iFestival = -1;
    i32 m_iSet = -1;
    MersenneTwister m_random;
    i32 m_iRating = -1;
    u32 m_bMemberAdded = 0;
    COutroHandler* m_pOutro = nullptr;
    u32 m_uDisplayTime = 0;
    bool m_bSubscribed = false;
};
