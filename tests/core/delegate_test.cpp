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
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].delegate(5), cases[i].expected) << i;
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
