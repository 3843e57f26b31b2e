#pragma once
// Delegate: an object pointer and one of that object's member functions,
// called as a plain callable. Two delegates are equal when they name the
// same object and the same member function. A default-constructed delegate
// is unbound; calling it does nothing and yields a value-initialised result.
#include <cstring>
#include <type_traits>
#include <utility>

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
    // Storage wide enough for a member-function pointer of any class
    // (two words on this ABI).
    struct SProbe {
        void Fn();
    };
    static constexpr size_t kFnBytes = sizeof(void (SProbe::*)());
    using Thunk = R (*)(void* object, const unsigned char* fn, Args... args);

public:
    Delegate() = default;

    template <class T>
    Delegate(T* object, R (T::*fn)(Args...)) {
        Store(object, fn, &CallMember<T, R (T::*)(Args...)>);
    }
    template <class T>
    Delegate(const T* object, R (T::*fn)(Args...) const) {
        Store(const_cast<T*>(object), fn, &CallMember<const T, R (T::*)(Args...) const>);
    }

    // A plain function: the delegate keeps the function as its object and
    // the plain-function invoker as its member, which calls the function
    // with the arguments. Two such delegates are equal when they wrap the
    // same function.
    static Delegate FromFunction(R (*fn)(Args...)) {
        Delegate d;
        if (!fn) return d;
        d.m_pObject = reinterpret_cast<void*>(fn);
        d.m_pThunk = &InvokePlainFunction;
        return d;
    }
    static R InvokePlainFunction(void* function, const unsigned char*, Args... args) {
        return reinterpret_cast<R (*)(Args...)>(function)(std::forward<Args>(args)...);
    }

    bool IsBound() const { return m_pThunk != nullptr; }
    explicit operator bool() const { return IsBound(); }
    void Reset() { *this = Delegate(); }
    void* GetObject() const { return m_pObject; }

    using Direct = R (*)(void* object, Args... args);
    // The call reduced to a word and an object, for a caller that keeps
    // many delegates and calls them in a tight loop (CallResolved): a
    // function's address, or for a virtual member the byte offset of its
    // entry in the object's vtable, looked up at each call as the
    // delegate's own call does. Neither (another compiler or ABI, an
    // unbound delegate): call the delegate itself.
    struct SResolved {
        __UINTPTR_TYPE__ word = 0;
        void* object = nullptr;
        bool isVirtual = false;
        bool IsCallable() const { return isVirtual || word != 0; }
    };
    SResolved Resolve() const;
    static R CallResolved(__UINTPTR_TYPE__ word, void* object, bool isVirtual, Args... args) {
        Direct fn;
        if (isVirtual) {
            const char* vtable;
            std::memcpy(&vtable, object, sizeof vtable);
            std::memcpy(&fn, vtable + word, sizeof fn);
        } else {
            fn = reinterpret_cast<Direct>(word);
        }
        return fn(object, std::forward<Args>(args)...);
    }

    R operator()(Args... args) const {
        // A non-virtual member is called straight, with the adjusted object:
        // one indirect call, as a plain function pointer costs.
        if (m_pDirect) [[likely]]
            return m_pDirect(m_pDirectObject, std::forward<Args>(args)...);
        if (!m_pThunk) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return m_pThunk(m_pObject, m_aFn, std::forward<Args>(args)...);
    }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        return a.m_pObject == b.m_pObject && a.m_pThunk == b.m_pThunk &&
               std::memcmp(a.m_aFn, b.m_aFn, kFnBytes) == 0;
    }

private:
    template <class T, class Fn>
    void Store(T* object, Fn fn, Thunk thunk) {
        static_assert(sizeof(Fn) <= kFnBytes, "member function pointer too wide");
        m_pObject = object;
        std::memcpy(m_aFn, &fn, sizeof(Fn));
        m_pThunk = thunk;
        StoreDirect(object, fn);
    }

    // The member function's own address, for members that are not virtual
    // (a virtual one is looked up at each call, as the object's class may
    // still change while it is being built). Only for the GNU compiler on
    // the ABIs whose layout is known here; elsewhere every call goes through
    // the thunk.
    template <class T, class Fn>
    void StoreDirect(T* object, Fn fn) {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
        if constexpr (std::is_void_v<R> || std::is_scalar_v<R>) {
            if (object == nullptr || fn == nullptr)
                return;
            struct SRep {
                __UINTPTR_TYPE__ ptr;
                __PTRDIFF_TYPE__ adj;
            } rep;
            static_assert(sizeof(Fn) == sizeof(SRep), "unexpected member function pointer layout");
            std::memcpy(&rep, &fn, sizeof rep);
#if defined(__aarch64__)
            const bool isVirtual = (rep.adj & 1) != 0;
            const __PTRDIFF_TYPE__ adjust = rep.adj >> 1;
#else
            const bool isVirtual = (rep.ptr & 1) != 0;
            const __PTRDIFF_TYPE__ adjust = rep.adj;
#endif
            if (isVirtual)
                return;
            // A non-virtual member's pointer holds the function's address;
            // the function takes the object where a plain one takes its
            // first argument.
            m_pDirect = reinterpret_cast<Direct>(rep.ptr);
            m_pDirectObject = reinterpret_cast<char*>(const_cast<std::remove_const_t<T>*>(object)) + adjust;
        }
#else
        (void)object;
        (void)fn;
#endif
    }

    // After inlining, g++ follows the virtual-call path of a member pointer
    // it cannot prove non-virtual and warns about a vtable read on classes
    // without one (out of bounds or uninitialised).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <class T, class Fn>
    static R CallMember(void* object, const unsigned char* bytes, Args... args) {
        Fn fn;
        std::memcpy(&fn, bytes, sizeof(Fn));
        return (static_cast<T*>(object)->*fn)(std::forward<Args>(args)...);
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    Direct m_pDirect = nullptr;
    void* m_pDirectObject = nullptr;
    void* m_pObject = nullptr;
    unsigned char m_aFn[kFnBytes] = {};
    Thunk m_pThunk = nullptr;
};

template <class R, class... Args>
typename Delegate<R(Args...)>::SResolved Delegate<R(Args...)>::Resolve() const {
    SResolved out;
    if (m_pDirect) {
        out.word = reinterpret_cast<__UINTPTR_TYPE__>(m_pDirect);
        out.object = m_pDirectObject;
        return out;
    }
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
    if constexpr (std::is_void_v<R> || std::is_scalar_v<R>) {
        // Stored members are two words here (StoreDirect checks it); a
        // non-virtual one already has its direct call.
        if (!m_pThunk || !m_pObject) return out;
        struct SRep {
            __UINTPTR_TYPE__ ptr;
            __PTRDIFF_TYPE__ adj;
        } rep;
        static_assert(kFnBytes == sizeof(SRep), "unexpected member function pointer layout");
        std::memcpy(&rep, m_aFn, sizeof rep);
#if defined(__aarch64__)
        const bool isVirtual = (rep.adj & 1) != 0;
        const __UINTPTR_TYPE__ offset = rep.ptr;
        const __PTRDIFF_TYPE__ adjust = rep.adj >> 1;
#else
        const bool isVirtual = (rep.ptr & 1) != 0;
        const __UINTPTR_TYPE__ offset = rep.ptr - 1;
        const __PTRDIFF_TYPE__ adjust = rep.adj;
#endif
        if (!isVirtual) return out;
        out.word = offset;
        out.object = static_cast<char*>(m_pObject) + adjust;
        out.isVirtual = true;
    }
#endif
    return out;
}
