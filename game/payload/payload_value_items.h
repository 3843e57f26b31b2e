#pragma once
// Values a payload can lend to the telemetry directory while it lives: a
// text of N characters or a flag, each with its own lock (dispatchers read
// them on their own threads) and its registration. The telemetry layer
// installs the registrar; without one, an item only holds its value. A
// copy takes the value, never the registration, and an item's destruction
// removes its registration.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

class CPayloadValueItem;

class IPayloadValueRegistrar {
public:
    virtual ~IPayloadValueRegistrar() = default;
    // The directory's handle of the item registered under (key, group), or
    // null when it was refused.
    virtual void* Register(CPayloadValueItem& item, const char* key, const char* group) = 0;
    virtual void Unregister(CPayloadValueItem& item, void* handle) = 0;
    // The item's value changed: the directory's copy takes it and is marked
    // changed for every sink.
    virtual void Changed(CPayloadValueItem& /*item*/, void* /*handle*/) {}
};

class CPayloadValueItem {
public:
    enum EKind : u32 { KIND_FLAG = 1, KIND_TEXT = 7 };

    // Null removes it; items registered before stay with the old one until
    // they unregister.
    static void InstallRegistrar(IPayloadValueRegistrar* registrar);
    static IPayloadValueRegistrar* GetRegistrar();

    CPayloadValueItem() = default;
    CPayloadValueItem(const CPayloadValueItem&) {}
    CPayloadValueItem& operator=(const CPayloadValueItem&) { return *this; }
    virtual ~CPayloadValueItem() { Unregister(); }

    virtual u32 GetKind() const = 0;
    // The value as text ("1"/"0" for a flag) and as a flag, under the lock.
    virtual CFixedString<260> GetText() const = 0;
    virtual bool GetFlag() const = 0;

    // An earlier registration is removed first; false without a registrar
    // or when it refused.
    bool Register(const char* key, const char* group);
    void Unregister();
    bool IsRegistered() const;

protected:
    // Tells the registrar, outside the value lock, that the value changed.
    void NotifyChanged();
    mutable CMutex m_lock;

private:
    IPayloadValueRegistrar* m_pRegistrar = nullptr;
    void* m_pHandle = nullptr;
};

template <u32 N>
class CPayloadTextItem final : public CPayloadValueItem {
public:
    CPayloadTextItem() = default;
    explicit CPayloadTextItem(const char* text) { Set(text); }
    CPayloadTextItem(const CPayloadTextItem& o) : CPayloadValueItem(o) { m_szValue = o.Get(); }
    CPayloadTextItem& operator=(const CPayloadTextItem& o) {
        if (this != &o) Set(o.Get().c_str());
        return *this;
    }
    // Cut to N - 1 characters.
    void Set(const char* text) {
        {
            CScopedLock hold(m_lock);
            m_szValue.Assign(text ? text : "");
        }
        NotifyChanged();
    }
    CFixedString<N> Get() const {
        CScopedLock hold(m_lock);
        return m_szValue;
    }
    u32 GetKind() const override { return KIND_TEXT; }
    CFixedString<260> GetText() const override { return CFixedString<260>(Get().c_str()); }
    bool GetFlag() const override { return Get().Length() != 0; }

private:
    CFixedString<N> m_szValue;
};

class CPayloadFlagItem final : public CPayloadValueItem {
public:
    CPayloadFlagItem() = default;
    explicit CPayloadFlagItem(bool v) { Set(v); }
    CPayloadFlagItem(const CPayloadFlagItem& o) : CPayloadValueItem(o) { m_bValue = o.GetFlag(); }
    CPayloadFlagItem& operator=(const CPayloadFlagItem& o) {
        if (this != &o) Set(o.GetFlag());
        return *this;
    }
    void Set(bool v) {
        {
            CScopedLock hold(m_lock);
            m_bValue = v;
        }
        NotifyChanged();
    }
    u32 GetKind() const override { return KIND_FLAG; }
    CFixedString<260> GetText() const override { return CFixedString<260>(GetFlag() ? "1" : "0"); }
    bool GetFlag() const override {
        CScopedLock hold(m_lock);
        return m_bValue;
    }

private:
    bool m_bValue = false;
};
