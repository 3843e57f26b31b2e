/*
 * Supplies shared ownership, a joinable worker thread, bound member-function calls and bounded
 * strings, all defined inline. CRefCounted keeps the count and Pointer drives it: an object starts
 * at zero, its first Pointer raises that to one, and the last to let go destroys it. CFixedString
 * points the buffer of its CString base at its own array, so code that holds just the base can
 * still read and assign the text.
 */
#pragma once
// TEMPORARY stand-ins until the shared core lands; removed at merge.
#include "core/base/types.h"
#include "core/thread/lock.h"

#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdarg>
#include <pthread.h>
#include <utility>

class CRefCounted {
public:
    virtual void Destroy() { delete this; }
    virtual ~CRefCounted() = default;
    void AddRef() { m_iCount.fetch_add(1); }
    void Release() {
        // fetch_sub answers the value before the subtraction, so of several threads releasing at
        // once exactly one sees 1 and destroys the object.
        if (m_iCount.fetch_sub(1) == 1) Destroy();
    }
    i32 GetRefCount() const { return m_iCount.load(); }

private:
    std::atomic<i32> m_iCount{0};
};

template <class T>
class Pointer {
public:
    Pointer() = default;
    Pointer(T* p) : m_tPtr(p) { if (m_tPtr) m_tPtr->AddRef(); }
    // Needed beside the template below: a template is never the copy constructor, and the implicit
    // copy would add no reference.
    Pointer(const Pointer& o) : Pointer(o.m_tPtr) {}
    template <class U>
    Pointer(const Pointer<U>& o) : Pointer(o.Get()) {}
    ~Pointer() { Reset(); }
    Pointer& operator=(const Pointer& o) {
        if (o.m_tPtr != m_tPtr) {
            T* old = m_tPtr;
            // The member is switched before the old object is released, because that object's
            // destructor may run here and reach this Pointer again.
            m_tPtr = o.m_tPtr;
            if (m_tPtr) m_tPtr->AddRef();
            if (old) old->Release();
        }
        return *this;
    }
    void Reset() {
        T* old = m_tPtr;
        m_tPtr = nullptr;
        if (old) old->Release();
    }
    T* Get() const { return m_tPtr; }
    T* operator->() const { return m_tPtr; }
    T& operator*() const { return *m_tPtr; }
    explicit operator bool() const { return m_tPtr != nullptr; }

private:
    T* m_tPtr = nullptr;
};

class CThread {
public:
    explicit CThread(const char* name) : m_pszName(name) {}
    virtual ~CThread() { Stop(); }
    void Start() {
        if (m_bStarted) return;
        m_bStarted = true;
        pthread_create(&m_tThread, nullptr, &CThread::Entry, this);
    }
    // Waits for Run to return but does not tell it to, so whatever ends Run must happen first. A
    // second call returns at once.
    void Stop() {
        if (m_bStarted && !m_bJoined) {
            pthread_join(m_tThread, nullptr);
            m_bJoined = true;
        }
    }
    const char* GetName() const { return m_pszName; }

protected:
    virtual void Run() = 0;

private:
    static void* Entry(void* p) {
        auto* t = static_cast<CThread*>(p);
        pthread_setname_np(pthread_self(), "worker");
        t->Run();
        return nullptr;
    }
    const char* m_pszName;
    pthread_t m_tThread{};
    bool m_bStarted = false;
    bool m_bJoined = false;
};

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;
    template <class C>
    Delegate(C* obj, R (C::*fn)(A...)) : m_pObject(obj) {
        static_assert(sizeof(fn) <= sizeof(m_aFn));
        // The type of fn depends on C, which the class itself does not know, so its bytes are
        // stored. The lambda below still knows C and copies them back before the call.
        std::memcpy(m_aFn, &fn, sizeof(fn));
        m_pInvoke = [](void* o, const unsigned char* f, A... a) -> R {
            R (C::*m)(A...);
            std::memcpy(&m, f, sizeof(m));
            return (static_cast<C*>(o)->*m)(std::forward<A>(a)...);
        };
    }
    bool IsEmpty() const { return m_pInvoke == nullptr; }
    explicit operator bool() const { return m_pInvoke != nullptr; }
    R operator()(A... a) const { return m_pInvoke(m_pObject, m_aFn, std::forward<A>(a)...); }
    void Clear() { *this = Delegate(); }

private:
    void* m_pObject = nullptr;
    alignas(void*) unsigned char m_aFn[2 * sizeof(void*)] = {};
    R (*m_pInvoke)(void*, const unsigned char*, A...) = nullptr;
};

class CString {
public:
    virtual ~CString() = default;
    virtual bool Assign(const char* t) { return Assign(t, 0xFFFFFFFFu); }
    virtual bool Assign(const char* t, u32 count) = 0;
    const char* GetText() const { return m_pszBuffer; }
    u32 GetLength() const { return m_uLength; }

protected:
    char* m_pszBuffer = nullptr;
    u32 m_uLength = 0;
    u32 m_uCapacity = 0;
};

template <u32 N>
class CFixedString : public CString {
public:
    CFixedString() { m_pszBuffer = m_szString; m_uCapacity = N; m_szString[0] = 0; }
    CFixedString(const char* t) : CFixedString() { Assign(t); }
    CFixedString(const CFixedString& o) : CFixedString() { Assign(o.m_szString); }
    CFixedString& operator=(const CFixedString& o) { Assign(o.m_szString); return *this; }
    using CString::Assign;
    bool Assign(const char* t, u32 count) override {
        u32 n = 0;
        while (t && t[n] && n < count && n < N - 1) ++n;
        // memmove, because t may point into this same buffer when a string is shortened from its
        // own text. With N = 4, "abcdef" is cut to "abc", length 3, and the answer is still true.
        std::memmove(m_szString, t, n);
        m_szString[n] = 0;
        m_uLength = n;
        return true;
    }
    bool Format(const char* fmt, ...) {
        va_list ap; va_start(ap, fmt);
        vsnprintf(m_szString, N, fmt, ap);
        va_end(ap);
        m_szString[N - 1] = 0;
        // Counted from the text, because vsnprintf answers the length the uncut result would have
        // had.
        m_uLength = u32(strlen(m_szString));
        return true;
    }
    bool Append(const char* t) {
        u32 n = 0;
        while (t[n] && m_uLength + n < N - 1) { m_szString[m_uLength + n] = t[n]; ++n; }
        m_uLength += n; m_szString[m_uLength] = 0;
        return true;
    }

private:
    char m_szString[N];
};
