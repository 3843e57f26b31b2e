#pragma once
// The players and channel-menus unit: the typed player-data classes, the
// channel guide, screen-movie and channel-results records and the
// online-services distribution settings, registered in table order, with
// the unit's customisation defaults and channel database names.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/types/gameplay_registration.h"
#include "storage/cloud/cloud_config.h"

// A Flash movie's binding: its identifier, its member in the movie and the
// functions bound on it.
class CScreenMovie : public IObject {
    ENGINE_TYPE(CScreenMovie)
public:
    static constexpr u32 kMaxBindFunctions = 4;
    CFixedString<128> m_szID;
    CFixedString<128> m_szScaleformMember;
    // Copies: the document a movie is read from is freed once loading ends.
    CFixedArray<CHeapString, kMaxBindFunctions> m_bindFunctions;
};

// The channel results screen: its movie and up to three screen movies.
class CQBTVResults : public IObject {
    ENGINE_TYPE(CQBTVResults)
public:
    static constexpr u32 kMaxScreenMovies = 3;
    CQBTVResults() = default;
    // Read as a top-level object, its screen movies are its own; a held
    // sound-processing handle goes back to the Flash layer.
    ~CQBTVResults() override;
    // Where a sound-processing handle goes back to; installed by the Flash
    // layer's owner (null: the handle is only dropped).
    using SoundProcessingReturn = void (*)(u32 handle);
    static void SetSoundProcessingReturn(SoundProcessingReturn fn);
    CQBTVResults(const CQBTVResults&) = delete;
    CQBTVResults& operator=(const CQBTVResults&) = delete;
    CFixedString<128> m_szScaleformMovie;
    u32 m_uSoundProcessingHandle = 0;  // 0: none
    CScreenMovie* m_apScreenMovies[kMaxScreenMovies] = {};
    u32 m_uScreenMovieCount = 0;
    u32 m_uValueA = 0;
    u32 m_auWords[3];  // set by the results screen
    u32 m_uValueB = 0;
    i32 m_iIndex = -1;
    CTimeValue m_time;
    u32 m_uValueC = 0;
    u32 m_uValueD = 1;
    u32 m_uValueE = 0;
};

// Send delays and durations of the online-services distribution (key
// archive, rewards, telemetry, user storage), refreshed from the cloud
// configuration's "OnlineServicesDistribution" section: its "Delays" hold
// "KeyArchiveSendDelay", "RewardsSendDelay", "TelemetrySendDelay" and
// "UserStorageSendDelay", its "Durations" the four "...SendDuration".
class COnlineServicesParameterAdapter : public IObject, public ICloudConfigListener {
    ENGINE_TYPE(COnlineServicesParameterAdapter)
public:
    static constexpr const char* kSection = "OnlineServicesDistribution";
    // Listens to the registered cloud configuration (its section at once
    // when a document is held); without one the built-in values stay.
    COnlineServicesParameterAdapter();
    ~COnlineServicesParameterAdapter() override;
    COnlineServicesParameterAdapter(const COnlineServicesParameterAdapter&) = delete;
    COnlineServicesParameterAdapter& operator=(const COnlineServicesParameterAdapter&) = delete;
    // An absent or empty element leaves its value.
    void OnCloudConfigChanged(const XmlElement* element) override;
    // Stops listening (once); the destructor then leaves the configuration
    // alone.
    void Unregister();
    bool IsUnregistered() const { return m_bUnregistered; }

    f32 m_fKeyArchiveSendDelay = 10.0f;
    f32 m_fRewardsSendDelay = 10.0f;
    f32 m_fTelemetrySendDelay = 10.0f;
    f32 m_fUserStorageSendDelay = 10.0f;
    f32 m_fKeyArchiveSendDuration = 5.0f;
    f32 m_fRewardsSendDuration = 10.0f;
    f32 m_fTelemetrySendDuration = 5.0f;
    f32 m_fUserStorageSendDuration = 5.0f;

    CFixedString<128> m_szKey;
    bool m_bUnregistered = false;

private:
    CloudConfig* m_pConfig = nullptr;
};

// Telemetry value names and default item ids by customisation kind.
struct SCustomisationDefaults {
    enum EKind : u32 { kPlayerCard = 0, kHighway = 1, kKinds = 2 };
    const char* m_aszTelemetryNames[kKinds];
    u32 m_auDefaultIds[kKinds];
};
extern const SCustomisationDefaults g_CustomisationDefaults;

// The channel databases: the local file and the name it is downloaded and
// kept under, paired one to one.
namespace ChannelDatabases {
enum EDatabase : u32 {
    kStoredQueries,
    kDefinitions,
    kProgrammeGuide,
    kDaySchedule,
    kPremium,
    kShop,
    kAssets,
    kOnboarding,
    kRivalSeasons,
    kCount,
};
const CFixedString<260>& LocalFile(u32 database);
// The download name; the day schedule's is a format of year, month, day.
const CFixedString<260>& DownloadName(u32 database);
const CFixedString<260>& RevisionFile();
// "dayschedule_YYYYMMDD.db" for a date; false (and empty) for a month or
// day out of range.
bool DayScheduleName(i32 year, i32 month, i32 day, CFixedString<260>& out);
}  // namespace ChannelDatabases

namespace GameplayRegistration {
// The players and channel-menus unit's 14 rows, in order.
const SGameplayTypeRow* PlayersUnit(u32& count);
// The channel guide display is a menu, and menus live above the game: the
// menu layer hands over the guide's record, its parent's and its factory
// for the unit's 11th row. Registered in the unit's order when given
// before the unit registers, else at once; false when a row was given
// already (nothing changes).
bool InstallChannelGuide(CTypeInfo* record, const CTypeInfo* parent, TypeFactoryFn factory);
}  // namespace GameplayRegistration
