#pragma once
// The telemetry items of the score records: each item holds its value under
// its own lock (the telemetry dispatcher reads it on its own thread) and up
// to eight sink flags that a write marks changed. The telemetry layer sees
// the sessions and registrations through IScoreTelemetry, which it installs;
// without one the items keep their values locally.
#include "core/base/types.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

// A copy of one item's value that the telemetry layer keeps (its
// directory's provider); every write of the item reaches it.
class IScoreTelemetryMirror {
public:
    virtual ~IScoreTelemetryMirror() = default;
    virtual void OnSet(i32 v) = 0;
    virtual void OnSet(u32 v) = 0;
    virtual void OnSet(i64 v) = 0;
    virtual void OnSet(u64 v) = 0;
    virtual void OnSet(f32 v) = 0;
    virtual void OnSet(const char* v) = 0;
};

class IScoreTelemetry {
public:
    // Value kinds of MirrorItem.
    enum EValue : u32 { kInt32, kUInt32, kInt64, kUInt64, kFloat, kText };

    virtual ~IScoreTelemetry() = default;
    // The session data of a user's session, with its end flag.
    virtual void PostSessionData(u32 user, const char* session, const char* subSession, u32 end) = 0;
    virtual void OpenSession(u32 user, const char* session) = 0;
    virtual void CloseSession(u32 user, const char* session) = 0;
    // An item entering or leaving a user's session under its name.
    virtual void ItemRegistered(u32 user, const char* session, const char* name, bool registered) = 0;
    // The copy the telemetry layer keeps of a registered item, or null;
    // given back when the item leaves the session.
    virtual IScoreTelemetryMirror* MirrorItem(u32 /*user*/, const char* /*session*/, const char* /*name*/,
                                              u32 /*kind*/) {
        return nullptr;
    }
    // The copy of an enumeration's item (type code 11): it answers the
    // value's name, which valueName gives (null for a value with no one
    // name), besides the number.
    using ValueNameFn = const char* (*)(u32 value);
    virtual IScoreTelemetryMirror* MirrorEnumItem(u32 /*user*/, const char* /*session*/, const char* /*name*/,
                                                  ValueNameFn /*valueName*/) {
        return nullptr;
    }
    virtual void ReleaseMirror(IScoreTelemetryMirror* /*mirror*/) {}
    // A session context of a user's session: its creation and its release
    // post the context's opening and closing; its id is the group its
    // items are kept in. Null (and nothing posted) without a telemetry
    // layer.
    virtual void* CreateSessionContext(u32 /*user*/, const char* /*session*/, const char* /*subSession*/) {
        return nullptr;
    }
    virtual const char* GetSessionContextId(void* /*context*/) { return ""; }
    virtual void ReleaseSessionContext(void* /*context*/) {}
    // The reader ids the telemetry directory already keeps for an item's
    // names (its entry), at most capacity of them; false when there is no
    // entry.
    virtual bool FindReaderIds(u32 /*user*/, const char* /*session*/, const char* /*name*/, u32* /*ids*/,
                               u32 /*capacity*/, u32& count) {
        count = 0;
        return false;
    }

    static IScoreTelemetry* Get();
    static void Install(IScoreTelemetry* telemetry);
};

namespace ScoreTelemetryDetail {
// The directory's value type code of an item's value.
template <class T>
constexpr u32 TypeCode() {
    if constexpr (std::is_same_v<T, i32>) return 2;
    else if constexpr (std::is_same_v<T, u32>) return 3;
    else if constexpr (std::is_same_v<T, i64>) return 4;
    else if constexpr (std::is_same_v<T, u64>) return 5;
    else if constexpr (std::is_same_v<T, f32>) return 6;
    else return 7;
}
template <class T>
constexpr u32 Kind() {
    if constexpr (std::is_same_v<T, i32>) return IScoreTelemetry::kInt32;
    else if constexpr (std::is_same_v<T, u32>) return IScoreTelemetry::kUInt32;
    else if constexpr (std::is_same_v<T, i64>) return IScoreTelemetry::kInt64;
    else if constexpr (std::is_same_v<T, u64>) return IScoreTelemetry::kUInt64;
    else if constexpr (std::is_same_v<T, f32>) return IScoreTelemetry::kFloat;
    else return IScoreTelemetry::kText;
}
}  // namespace ScoreTelemetryDetail

// The item keeps one changed flag per telemetry reader that follows it (at
// most eight reader ids); a write sets every reader's flag.
template <class T, u32 TypeCode = ScoreTelemetryDetail::TypeCode<T>()>
class TScoreTelemetryItem {
public:
    static constexpr u32 kSinks = 8;
    static constexpr u32 kTypeCode = TypeCode;
    // Bytes a raw store copies at most.
    static constexpr u32 kRawWidth = 4;
    struct SReader {
        u32 id = 0;
        u8 flag = 0;
    };
    // The holder's own update, handed the two context words of a store.
    using UpdateFn = void (*)(void* context, u32 first, u32 second);

    explicit TScoreTelemetryItem(const char* name, T initial = T{}) : m_name(name), m_value(initial) {}
    ~TScoreTelemetryItem() {
        m_uReaderCount = 0;
        DropMirror();
    }
    TScoreTelemetryItem(const TScoreTelemetryItem&) = delete;
    TScoreTelemetryItem& operator=(const TScoreTelemetryItem&) = delete;

    const char* Name() const { return m_name; }
    bool IsRegistered() const { return m_bRegistered; }
    void Register(u32 user, const char* session, T value) {
        IScoreTelemetry* t = IScoreTelemetry::Get();
        // The readers the directory already lists for these names follow
        // the item from now on.
        u32 ids[kMaxEntryIds];
        u32 found = 0;
        if (t && t->FindReaderIds(user, session, m_name, ids, kMaxEntryIds, found))
            TakeIds(ids, found < kMaxEntryIds ? found : kMaxEntryIds);
        if (t && !m_pMirror) {
            IScoreTelemetryMirror* mirror =
                m_pValueName ? t->MirrorEnumItem(user, session, m_name, m_pValueName)
                             : t->MirrorItem(user, session, m_name, ScoreTelemetryDetail::Kind<T>());
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            m_pMirror = mirror;
            m_pMirrorOwner = t;
        }
        Set(value);
        m_bRegistered = true;
        if (t) t->ItemRegistered(user, session, m_name, true);
    }
    void Unregister(u32 user, const char* session) {
        if (!m_bRegistered) return;
        m_bRegistered = false;
        DropMirror();
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->ItemRegistered(user, session, m_name, false);
    }
    void Set(T value) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_value = value;
        MarkReaders();
        if (m_pMirror) m_pMirror->OnSet(value);
    }
    T Get() const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_value;
    }
    // Whether a reader has not yet taken the last write; taking clears its
    // flag. False for an id the item does not list.
    bool TakeChanged(u32 id) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        SReader* r = FindReader(id);
        const bool changed = r && r->flag;
        if (r) r->flag = 0;
        return changed;
    }

    // The directory's read: takes the item's lock and keeps it until
    // ClearFlag on the same thread; writes the reader's flag (nothing for
    // an id not listed) and the type code, which it also answers.
    u32 ReadFlag(u32& status, u32 id, u8& flag) {
        m_lock.lock();
        if (const SReader* r = FindReader(id)) flag = r->flag;
        status = kTypeCode;
        return kTypeCode;
    }
    // Clears the reader's flag and releases the lock ReadFlag kept.
    void ClearFlag(u32 id) {
        if (SReader* r = FindReader(id)) r->flag = 0;
        m_lock.unlock();
    }

    // Follows the readers of another list, in its order: a reader already
    // listed keeps its flag, a new one starts clear; past eight, ids are
    // dropped.
    void TakeIds(const u32* ids, u32 count) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        SReader old[kSinks];
        const u32 oldCount = m_uReaderCount;
        for (u32 i = 0; i < oldCount; ++i) old[i] = m_aReaders[i];
        m_uReaderCount = 0;
        for (u32 i = 0; i < count && m_uReaderCount < kSinks; ++i) {
            u8 flag = 0;
            for (u32 j = 0; j < oldCount; ++j) {
                if (old[j].id == ids[i]) {
                    flag = old[j].flag;
                    break;
                }
            }
            m_aReaders[m_uReaderCount++] = SReader{ids[i], flag};
        }
    }
    u32 GetReaderCount() const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_uReaderCount;
    }
    SReader GetReader(u32 i) const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return i < m_uReaderCount ? m_aReaders[i] : SReader{};
    }

    // Copies at most kRawWidth bytes of data over the start of the value.
    void SetRaw(const void* data, u32 size) {
        static_assert(std::is_arithmetic_v<T>, "a raw store needs a number");
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        u32 n = size < kRawWidth ? size : kRawWidth;
        if (n > sizeof(T)) n = sizeof(T);
        if (data && n) std::memcpy(&m_value, data, n);
        MarkReaders();
        if (m_pMirror) m_pMirror->OnSet(m_value);
    }
    // A store with its context: the value, then the holder's own update
    // with the two context words, all under the item's lock.
    void SetUpdate(UpdateFn fn, void* context) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_pUpdate = fn;
        m_pUpdateContext = context;
    }
    void StoreWithContext(T value, u32 first, u32 second) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        Set(value);
        if (m_pUpdate) m_pUpdate(m_pUpdateContext, first, second);
    }

protected:
    // An enumeration's item names its values: its copy in the telemetry
    // layer answers with the name. Set before the item registers.
    void SetValueNames(IScoreTelemetry::ValueNameFn valueName) { m_pValueName = valueName; }

private:
    // The directory lists at most this many ids for a pair of names.
    static constexpr u32 kMaxEntryIds = 16;
    SReader* FindReader(u32 id) {
        for (u32 i = 0; i < m_uReaderCount; ++i)
            if (m_aReaders[i].id == id) return &m_aReaders[i];
        return nullptr;
    }
    const SReader* FindReader(u32 id) const {
        for (u32 i = 0; i < m_uReaderCount; ++i)
            if (m_aReaders[i].id == id) return &m_aReaders[i];
        return nullptr;
    }
    void MarkReaders() {
        for (u32 i = 0; i < m_uReaderCount; ++i) m_aReaders[i].flag = 1;
    }
    void DropMirror() {
        IScoreTelemetryMirror* mirror;
        IScoreTelemetry* owner;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            mirror = m_pMirror;
            owner = m_pMirrorOwner;
            m_pMirror = nullptr;
            m_pMirrorOwner = nullptr;
        }
        if (mirror && owner) owner->ReleaseMirror(mirror);
    }

    const char* m_name;
    IScoreTelemetry::ValueNameFn m_pValueName = nullptr;
    mutable std::recursive_mutex m_lock;
    T m_value;
    SReader m_aReaders[kSinks];
    u32 m_uReaderCount = 0;
    UpdateFn m_pUpdate = nullptr;
    void* m_pUpdateContext = nullptr;
    bool m_bRegistered = false;
    IScoreTelemetryMirror* m_pMirror = nullptr;
    IScoreTelemetry* m_pMirrorOwner = nullptr;
};

// The current time in milliseconds (the timestamp item's default).
u64 ScoreTelemetryNowMs();
