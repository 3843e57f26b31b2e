#pragma once
// Guitar modifiers: shop items owned in levels that change four scoring
// rules (base score, vanta power, max multiplier, streak per level). The
// gameponent works out the owned levels from the shop database after each
// inventory update, announces them, turns announced levels into values
// through a cloud-tuned table and publishes levels and values every frame.
#include "core/base/types.h"
#include "core/xml/xml_value.h"
#include "game/rules/inventory.h"
#include "game/rules/score/score_state.h"
#include "game/session/game_mode_base.h"
#include "game/session/pause_controller.h"
#include "storage/cloud/cloud_config.h"

// Kinds in order: base score, vanta power, max multiplier, streak counter.
struct SGuitarModifierLevels {
    static constexpr u32 kKinds = 4;
    static constexpr u32 kDefault = 0;
    static constexpr u32 kMaxStored = 5;  // a level above is never stored
    u32 levels[kKinds] = {kDefault, kDefault, kDefault, kDefault};
};

struct SGuitarModifierValues {
    f32 baseScoreFactor = 1.0f;
    u32 maxMultiplier = 4;
    u32 streakPerMultiplierLevel = 10;
    i32 vantaPower = 1;
};

// At most one record each (player index 0's), with a count.
class CGameponentGuitarModifiersData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentGuitarModifiersData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_MODIFIERS";
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentGuitarModifiersData(*this); }
    u32 Reset() override;

    SGuitarModifierLevels levels[1];
    u32 levelCount = 0;
    SGuitarModifierValues values[1];
    u32 valueCount = 0;
};

// A fixed list of at most five values (index = level).
template <typename T>
struct SModifierValueList {
    static constexpr u32 kCapacity = 5;
    T values[kCapacity] = {};
    u32 count = 0;
};

namespace GuitarModifierLists {
// Empties the list, then from the first "Modifier" child of the node's child
// of that name takes each element's "Value" attribute, one place per
// sibling, five at most. An element without "Value" takes 0.
void ReadFloats(const XmlElement* node, const char* name, SModifierValueList<f32>& out);
void ReadUInts(const XmlElement* node, const char* name, SModifierValueList<u32>& out);
void ReadInts(const XmlElement* node, const char* name, SModifierValueList<i32>& out);
}  // namespace GuitarModifierLists

// The cloud-tuned tables, listening to "GuitarModifiers" while they live.
class CGuitarModifierCloudValues final : public ICloudConfigListener {
public:
    explicit CGuitarModifierCloudValues(CloudConfig* config);
    ~CGuitarModifierCloudValues() override;
    // Registered as this object: a copy would not be, and an assignment
    // could drop the removal the destructor owes.
    CGuitarModifierCloudValues(const CGuitarModifierCloudValues&) = delete;
    CGuitarModifierCloudValues& operator=(const CGuitarModifierCloudValues&) = delete;
    void OnCloudConfigChanged(const XmlElement* element) override { Read(element); }
    void Read(const XmlElement* element);

    SModifierValueList<f32> baseScore;
    SModifierValueList<u32> maxMultiplier;
    SModifierValueList<u32> streakCounter;
    SModifierValueList<i32> vantaPower;
    u32 maxLevelOverride = 3;

private:
    CloudConfig* m_pConfig;
    bool m_bListening = false;
};

namespace GuitarModifierHooks {
// Builds the multiplayer option payload for a user's levels (the online
// message record lives above the game); none installed: no post.
using ChangeFactory = IObject* (*)(u64 userId, const SGuitarModifierLevels& levels);
void SetChangeFactory(ChangeFactory factory);
// The game's current user id (-1: none).
using CurrentUserQuery = i64 (*)();
void SetCurrentUserQuery(CurrentUserQuery query);
}  // namespace GuitarModifierHooks

class CGameponentGuitarModifiers : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentGuitarModifiers)
public:
    static constexpr const char* kChanged = "EVENT_GUITAR_MODIFIER_CHANGED";
    static constexpr const char* kMultiplayerOptionChanged = "EVENT_MULTIPLAYER_OPTION_CHANGED";
    static constexpr const char* kChannelLoaded = "EVENT_QBTV_LOADED";
    static constexpr const char* kQuery =
        "SELECT GuitarModifier.ShopItemId, GuitarModifier.ShopProductId, GuitarModifier.ShopCoinsSkuId, "
        "GuitarModifier.CoinsPrice, GuitarModifier.Kind, GuitarModifier.Name, GuitarModifier.Description, "
        "GuitarModifier.RequiredItemId, Inventory.Quantity FROM GuitarModifier LEFT JOIN Inventory ON "
        "GuitarModifier.ShopItemId=Inventory.ItemId ORDER BY GuitarModifier.Name;";
    enum EItemKind : u32 { kVantaSection = 14, kBaseScore = 15, kMaxMultiplier = 16, kStreakCounter = 17 };
    static constexpr u32 kMaxOwnedLevel = 4;

    CGameponentGuitarModifiers();
    ~CGameponentGuitarModifiers() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 PublishOutputData() override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }
    void OnActivate() override { OnGameModeStarted(); }
    void OnGameModeStarted();

    static bool IsValidLevel(u32 level) { return level < 6; }
    void RequestOwnedModifiers();

    const SGuitarModifierLevels& GetOwnedLevels() const { return m_owned; }
    const SGuitarModifierLevels* GetCurrentLevels() const { return m_uLevelCount ? &m_levels[0] : nullptr; }
    const SGuitarModifierValues* GetCurrentValues() const { return m_uValueCount ? &m_values[0] : nullptr; }
    const CGameponentGuitarModifiersData& GetOutput() const { return m_output; }
    CGuitarModifierCloudValues& GetCloudValues() { return m_cloud; }
    bool IsQueryRunning() const { return m_bQueryRunning; }
    const Pointer<SqlRequest>& GetPendingQuery() const { return m_pending; }
    // Announcements for other players, and table levels clamped (each logs once).
    u32 GetIgnoredCount() const { return m_uIgnored; }

private:
    void OnInventoryUpdated(u32, u32, u32, uptr) {
        if (m_bInitialised) RequestOwnedModifiers();
    }
    u32 OnModifierRow(SqlStatement* row);
    void OnModifiersQueried();
    void OnGuitarModifierChanged(u32, u32 kind, u32, uptr payload);
    void OnChannelModeLoaded(u32, u32, u32, uptr) {}
    void Unsubscribe();
    template <typename T>
    T Lookup(const SModifierValueList<T>& list, u32 level, T fallback);

    // What the score states read of the current modifiers while this
    // gameponent is initialised.
    class CScoreSource final : public IGuitarModifierSource {
    public:
        explicit CScoreSource(const CGameponentGuitarModifiers* owner) : m_pOwner(owner) {}
        bool GetCurrentRecord(const CPlayer* player, SGuitarModifierRecord& out) override;

    private:
        const CGameponentGuitarModifiers* m_pOwner;
    };

    InventoryUpdatedCallback m_inventory;
    CScoreSource m_scoreSource{this};
    SGuitarModifierLevels m_owned;
    // Counted by the query's rows; the owned levels only once it read whole.
    SGuitarModifierLevels m_reading;
    SGuitarModifierLevels m_levels[1];
    u32 m_uLevelCount = 0;
    SGuitarModifierValues m_values[1];
    u32 m_uValueCount = 0;
    CGuitarModifierCloudValues m_cloud;
    CGameponentGuitarModifiersData m_output;
    Pointer<SqlRequest> m_pending;
    bool m_bQueryRunning = false;
    bool m_bInitialised = false;
    bool m_bSubscribed = false;
    u32 m_uIgnored = 0;
    bool m_bLoggedPlayer = false;
    bool m_bLoggedLevel = false;
};
