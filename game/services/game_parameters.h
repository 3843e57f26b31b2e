#pragma once
// The game parameter store: named, typed tuning values that ship in the
// downloadable definitions database (Definitions.GameParameter) rather than
// in the program. Loaded once the channel database is open and the
// inventory database is ready, reloaded after every close and reopening;
// looked up by name; listeners hear when the values arrive.
//
// Records are shared: one that Find handed out stays valid across a reload,
// and the records in hand stay in use until a reload has succeeded. The rows
// arrive on the database's thread, so the store takes a lock.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDatabase;
class IAllocPool;

// The name of a numbered file of the database downloads: "%03d_%s" of the
// number and the name (at least three digits, more when the number needs
// them).
CFixedString<260> FormatNumberedName(const char* name, i32 number);

// One parameter. Type codes: 0 text (127 characters at most), 1 integer,
// 2 float, 3 boolean (exactly "true"), 4 integer of the second kind.
class CGameParameter {
public:
    enum EType : u32 { kText = 0, kInt = 1, kFloat = 2, kBool = 3, kInt2 = 4 };
    static constexpr u32 kMaxNameLength = 31;
    static constexpr u32 kMaxTextLength = 127;

    // Null for another type code. With a heap the record comes from it
    // (from the general heap when the heap is full).
    static std::shared_ptr<CGameParameter> Create(const char* name, i32 type, const char* value,
                                                  IAllocPool* heap = nullptr);

    const char* GetName() const { return m_tName.c_str(); }
    u32 GetNameHash() const { return m_uHash; }
    EType GetType() const { return m_eType; }
    bool IsInteger() const { return m_eType == kInt || m_eType == kInt2; }
    i32 GetInt() const { return m_iValue; }
    f32 GetFloat() const { return m_fValue; }
    bool GetBool() const { return m_bValue; }
    const char* GetText() const { return m_tText.c_str(); }

private:
    CFixedString<kMaxNameLength + 1> m_tName;
    u32 m_uHash = 0;
    EType m_eType = kText;
    i32 m_iValue = 0;
    f32 m_fValue = 0.0f;
    bool m_bValue = false;
    CFixedString<kMaxTextLength + 1> m_tText;
};

// Where the rows come from: the inventory database (the shop layer's), to
// which the definitions database is attached as "Definitions".
class IGameParameterSource {
public:
    using Row = std::function<void(const char* name, i32 type, const char* value)>;
    using Done = std::function<void(int result)>;
    virtual ~IGameParameterSource() = default;
    virtual bool IsInventoryReady() = 0;
    // Queues the statement; 0 when it could not be queued. Row and done run
    // on the database's thread; after Cancel returns, neither runs again.
    virtual u32 Query(const char* statement, Row row, Done done) = 0;
    virtual void Cancel(u32 request) = 0;
};

// The source over one SQLite database of the storage layer.
class CDatabaseParameterSource final : public IGameParameterSource {
public:
    explicit CDatabaseParameterSource(CDatabase* database) : m_pDatabase(database), m_pState(std::make_shared<SState>()) {}
    ~CDatabaseParameterSource() override;
    void SetReady(bool ready) { m_bReady = ready; }
    bool IsInventoryReady() override;
    u32 Query(const char* statement, Row row, Done done) override;
    void Cancel(u32 request) override;

private:
    struct SRequest;
    struct SState {
        std::mutex lock;
        std::vector<std::shared_ptr<SRequest>> live;
        u32 next = 1;
    };
    CDatabase* m_pDatabase;
    std::shared_ptr<SState> m_pState;
    bool m_bReady = true;
};

// The source of the running game: the inventory database the shop keeps
// (InventoryCache). Rows run on the database's worker; the completion
// reaches the game thread at the inventory's next update.
class CInventoryParameterSource final : public IGameParameterSource {
public:
    CInventoryParameterSource() = default;
    ~CInventoryParameterSource() override;
    CInventoryParameterSource(const CInventoryParameterSource&) = delete;
    CInventoryParameterSource& operator=(const CInventoryParameterSource&) = delete;
    bool IsInventoryReady() override;
    u32 Query(const char* statement, Row row, Done done) override;
    void Cancel(u32 request) override;

private:
    struct SPending;
    void Finished(u32 id);
    std::mutex m_tLock;
    std::vector<std::shared_ptr<SPending>> m_aPending;
    u32 m_uNext = 1;
};

class CGameParameters {
public:
    static constexpr u32 kMaxListeners = 32;
    static constexpr u32 kMaxParameters = 32;
    enum : u16 { kDownloadManagerReady = 1, kInventoryUpdated = 2, kDatabaseOpen = 4, kLoaded = 8, kAllReady = 15 };
    static constexpr const char* kStatement =
        "SELECT Definitions.GameParameter.Name, Definitions.GameParameter.Type, Definitions.GameParameter.Value "
        "FROM Definitions.GameParameter;";
    using Listener = Delegate<void(CGameParameters*)>;

    CGameParameters();
    ~CGameParameters();
    CGameParameters(const CGameParameters&) = delete;
    CGameParameters& operator=(const CGameParameters&) = delete;

    // Where the rows come from (not owned); the game's inventory database
    // until another is given. Null leaves loads waiting.
    void SetSource(IGameParameterSource* source);
    // Where the records are made (not owned; it outlives the store).
    void SetHeap(IAllocPool* heap) { m_pHeap = heap; }
    IAllocPool* GetHeap() const { return m_pHeap; }

    // Once per frame on the game thread.
    void Update();

    // A null delegate is ignored; one already present is not stored again;
    // either way it is called at once when parameters are held.
    void AddListener(const Listener& listener);
    void RemoveListener(const Listener& listener);
    u32 GetListenerCount() const { return m_uListenerCount; }

    // Null before the first load has finished, or for an unknown name.
    std::shared_ptr<const CGameParameter> Find(const char* name) const;
    u32 GetParameterCount() const;
    bool HasParameters() const;
    u16 GetReadiness() const;
    bool IsPending() const { return m_bPending; }
    bool IsLoading() const;

    // The handlers of the two events, subscribed by the game-data object.
    void SubscribeEvents();
    void UnsubscribeEvents();
    void OnDownloadManagerInitialised(u32 context, u32 kind, u32 reserved, uptr value);
    void OnInventoryUpdated(u32 context, u32 kind, u32 reserved, uptr value);
    // The channel database's opened and closed handlers.
    void OnDatabaseOpened(CDatabase* database);
    void OnDatabaseClosed();

private:
    void Load();
    void LoadFinished(int result, u32 closes);
    void DetachDatabaseHandlers();

    Listener m_aListeners[kMaxListeners];
    u32 m_uListenerCount = 0;
    mutable std::mutex m_tLock;  // the records, the readiness and the loading state
    std::vector<std::shared_ptr<CGameParameter>> m_aParameters;
    std::vector<std::shared_ptr<CGameParameter>> m_aLoading;  // rows of the load under way
    CInventoryParameterSource m_tInventorySource;
    IGameParameterSource* m_pSource = &m_tInventorySource;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uRequest = 0;
    u32 m_uCloses = 0;  // closes of the database so far; a load from before one is dropped
    u16 m_uReadiness = 0;
    bool m_bHasParameters = false;
    bool m_bPending = true;
    bool m_bLoading = false;
    bool m_bSubscribed = false;
    bool m_bDatabaseHandlers = false;
};
