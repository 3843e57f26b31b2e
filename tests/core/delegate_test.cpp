// Delegates over plain, const, virtual and second-base member functions:
// each reaches the right object and function, whatever path the call takes,
// and equality names the object and the function.
#include "core/base/delegate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SLeft {
    int left = 1;
    virtual ~SLeft() = default;
};

class CTarget {
public:
    explicit CTarget(int base) : m_base(base) {}
    virtual ~CTarget() = default;
    int Add(int v) { return m_base + v; }
    int AddConst(int v) const { return m_base * 100 + v; }
    virtual int Virtual(int v) { return -v; }
    void Record(int v) { m_log += std::to_string(m_base) + ":" + std::to_string(v) + ";"; }
    std::string m_log;

private:
    int m_base;
};

class CDerived : public CTarget {
public:
    CDerived() : CTarget(7) {}
    int Virtual(int v) override { return v * 2; }
};

// The member's class is a second base: the object is adjusted to it.
class CSecond : public SLeft, public CTarget {
public:
    CSecond() : CTarget(3) {}
};

}  // namespace

TEST(Delegate, EachKindOfMemberReachesItsObject) {
    CTarget a(10), b(20);
    CDerived d;
    CSecond second;
    const CTarget& constA = a;
    // A pointer to the second base's member, taken as the derived class's:
    // it carries the adjustment to that base.
    int (CSecond::*secondAdd)(int) = &CTarget::Add;
#ifndef __SANITIZE_ADDRESS__
    // GCC's vptr check reports a call through a second base's virtual
    // member pointer, valid C++ with no delegate involved, so the case
    // runs only in the plain build.
    int (CSecond::*secondVirtual)(int) = &CTarget::Virtual;
#endif
    using D = Delegate<int(int)>;
    struct SCase {
        D delegate;
        int expected;
    };
    const SCase cases[] = {
        {D(&a, &CTarget::Add), 15},
        {D(&b, &CTarget::Add), 25},
        {D(&constA, &CTarget::AddConst), 1005},
        {D(static_cast<CTarget*>(&d), &CTarget::Virtual), 10},  // the override
        {D(&a, &CTarget::Virtual), -5},
        {D(static_cast<CTarget*>(&second), &CTarget::Add), 8},
        {D(&second, secondAdd), 8},
#ifndef __SANITIZE_ADDRESS__
        {D(&second, secondVirtual), -5},
#endif
        {D(), 0},  // unbound: a value-initialised result
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(cases[i].delegate(5), cases[i].expected) << i;
        // The reduced call reaches the same function and object.
        const D::SResolved r = cases[i].delegate.Resolve();
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__aarch64__))
        EXPECT_EQ(r.IsCallable(), cases[i].delegate.IsBound()) << i;
#endif
        if (r.IsCallable()) {
            EXPECT_EQ(D::CallResolved(r.word, r.object, r.isVirtual, 5), cases[i].expected) << i;
        }
    }
}

namespace {
// Takes a delegate to its own virtual member while it is being built, when
// the object is still of this class.
class CBuiltBase {
public:
    CBuiltBase() : m_delegate(this, &CBuiltBase::Scale), m_resolved(m_delegate.Resolve()) {}
    virtual ~CBuiltBase() = default;
    virtual int Scale(int v) { return v; }
    Delegate<int(int)> m_delegate;
    Delegate<int(int)>::SResolved m_resolved;
};
class CBuiltDerived : public CBuiltBase {
public:
    int Scale(int v) override { return v * 3; }
};
}  // namespace

TEST(Delegate, AVirtualMemberIsLookedUpAtTheCallNotWhenTaken) {
    CBuiltDerived built;
    EXPECT_EQ(built.m_delegate(5), 15);
    const Delegate<int(int)>::SResolved& r = built.m_resolved;
    if (!r.IsCallable()) {
        GTEST_SKIP() << "no reduced calls with this compiler";
    }
    EXPECT_TRUE(r.isVirtual);
    EXPECT_EQ(Delegate<int(int)>::CallResolved(r.word, r.object, r.isVirtual, 5), 15);
    CBuiltBase plain;
    const Delegate<int(int)>::SResolved p = plain.m_delegate.Resolve();
    EXPECT_EQ(Delegate<int(int)>::CallResolved(p.word, p.object, p.isVirtual, 5), 5);
}

TEST(Delegate, CopiesCallTheSameTargetAndCompareEqual) {
    CTarget a(1), b(2);
    Delegate<void(int)> first(&a, &CTarget::Record);
    Delegate<void(int)> copy = first;
    copy(4);
    first(5);
    EXPECT_EQ(a.m_log, "1:4;1:5;");
    EXPECT_TRUE(copy == first);
    EXPECT_FALSE(first == Delegate<void(int)>(&b, &CTarget::Record));
    EXPECT_FALSE((Delegate<int(int)>(&a, &CTarget::Add) == Delegate<int(int)>(&a, &CTarget::Virtual)));
    copy.Reset();
    EXPECT_FALSE(copy.IsBound());
    copy(6);
    EXPECT_EQ(a.m_log, "1:4;1:5;");
}
