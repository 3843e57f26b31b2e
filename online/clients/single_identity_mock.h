#pragma once
// A stand-in for a single-identity account service, for a sign-in front end
// that posts its four action events: each request is answered, one after
// another, with a fixed successful result after a random delay of 3 to 13
// seconds (by the update's time steps). It holds no account data and never
// reads a request: a missing or mistyped payload, or a ninth pending
// request, is refused at once. Thread that posts the events and updates.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "core/signal/mersenne_twister.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

class IAllocPool;

// What the requests carry; nothing in the system fills or reads them.
struct SSingleIdentityUserAuthenticationData {
    u32 m_uWord0 = 0;
    u32 m_uWord1 = 0;
};

struct SSingleIdentitySignInData {
    CFixedString<151> m_szText0;
    CFixedString<256> m_szText1;
    CFixedString<101> m_szText2;
};

struct SSingleIdentityCreateUserData {
    CFixedString<151> m_szText0;
    CFixedString<256> m_szText1;
    CFixedString<101> m_szText2;
    CFixedString<401> m_szText3;
    CFixedString<401> m_szText4;
    CFixedString<151> m_szText5;
    CFixedString<3> m_szText6;
    CFixedString<3> m_szText7;
};

// A request's payload: one record of its kind, empty from the factory.
template <class TData>
class CEventDataSingleIdentityMock : public IObject {
    ENGINE_TYPE(CEventDataSingleIdentityMock)
public:
    TData m_data;
};
template <class TData>
CTypeInfo CEventDataSingleIdentityMock<TData>::s_TypeInfo;

using CEventDataSingleIdentityAuthentication = CEventDataSingleIdentityMock<SSingleIdentityUserAuthenticationData>;
using CEventDataSingleIdentitySignIn = CEventDataSingleIdentityMock<SSingleIdentitySignInData>;
using CEventDataSingleIdentityCreateUser = CEventDataSingleIdentityMock<SSingleIdentityCreateUserData>;

// The answer: all zero from the factory.
class CEventDataSingleIdentityMockResult : public IObject {
    ENGINE_TYPE(CEventDataSingleIdentityMockResult)
public:
    CEventDataSingleIdentityMockResult() = default;
    CEventDataSingleIdentityMockResult(u8 failedFlag, i32 statusValue, i32 error, i32 response)
        : failed(failedFlag), status(statusValue), errorCode(error), responseCode(response) {}

    u8 failed = 0;
    i32 status = 0;
    i32 errorCode = 0;
    i32 responseCode = 0;
};

class SingleIdentityMock final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxPending = 8;

    enum EAction : u32 { kCheckUserAuthenticated = 0, kSignIn = 1, kCreateUser = 2, kSignOut = 3, kActionCount = 4 };

    struct SAction {
        const char* m_szEvent;
        const CTypeInfo* m_pPayloadType;
        // The delay is 3 s plus this many seconds times the draw.
        f32 m_fSpread;
        const char* m_szResult;
    };
    static const SAction& GetAction(u32 action);
    // The delay of a draw u in [0, 1] for the action, in single precision.
    static f32 DelayFor(u32 action, f32 u);

    static const CEventDataSingleIdentityMockResult kSucceeded;
    static const CEventDataSingleIdentityMockResult kRejected;

    // Seeded with the low 32 bits of the Unix time in milliseconds.
    SingleIdentityMock();
    explicit SingleIdentityMock(u32 seed);
    ~SingleIdentityMock() override;
    SingleIdentityMock(const SingleIdentityMock&) = delete;
    SingleIdentityMock& operator=(const SingleIdentityMock&) = delete;

    static SingleIdentityMock* Find();

    // Listens for the four action events.
    void Initialise(IAllocPool* heap) override;
    // Advances the oldest request by dt; answers it once its delay is over.
    void Update(f32 dt) override;
    // Stops listening; pending requests are dropped unanswered.
    void Shutdown() override;

    bool IsListening() const { return m_bListening; }
    u32 GetPendingCount() const { return m_uPending; }
    f32 GetPendingDelay(u32 i) const { return i < m_uPending ? m_aPending[i].m_fDelay : 0.0f; }
    f32 GetPendingElapsed(u32 i) const { return i < m_uPending ? m_aPending[i].m_fElapsed : 0.0f; }

    void OnCheckUserAuthenticated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSignIn(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCreateUser(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSignOut(u32 context, u32 kind, u32 reserved, uptr value);

private:
    using Completion = Delegate<void(const CEventDataSingleIdentityMockResult& result)>;
    struct SPending {
        f32 m_fElapsed = 0.0f;
        f32 m_fDelay = 0.0f;
        Completion m_tCompletion;
    };

    void Request(u32 action, u32 kind, uptr value);
    void CompleteCheckUserAuthenticated(const CEventDataSingleIdentityMockResult& result);
    void CompleteSignIn(const CEventDataSingleIdentityMockResult& result);
    void CompleteCreateUser(const CEventDataSingleIdentityMockResult& result);
    void CompleteSignOut(const CEventDataSingleIdentityMockResult& result);
    static void Post(u32 action, const CEventDataSingleIdentityMockResult& result);
    Completion CompletionOf(u32 action);

    SPending m_aPending[kMaxPending];
    u32 m_uPending = 0;
    MersenneTwister m_tRandom;
    bool m_bListening = false;
};
