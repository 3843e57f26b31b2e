/*
 * Fills a list of up to nine opponents in a small state machine driven by Update. Select stores
 * the request and either answers at once from the fake names or leaves the state waiting.
 * BuildLookUp then turns ratings into board scores and sends one read, and TakeLookUp passes the
 * rows to Pick once that read has ended. Deliver hands the result to the handler and forgets it.
 * One selection runs at a time, and the windows, quotas and names come from OnCloudConfigChanged,
 * without which Select answers with an empty list.
 */
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"

#include "core/xml/xml_value.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "multiplayer/channel_gate.h"
#include "multiplayer/player_rating.h"
#include "online/clients/service_kill_switch.h"

#include <cmath>

const RegistryTypeInfo ZeruzevuraSelector::kKey{"ZeruzevuraSelectorRef_serviceTypeInfo"};

namespace {
// The leaderboard service, when it is idle and no read more urgent than ours waits.
ILeaderboardService* IdleService() {
    // A missing service counts as not idle, while a missing priority checker holds nothing back.
    ILeaderboardService* service = ILeaderboardService::Find();
    const LeaderboardQueryPriorityChecker* checker = LeaderboardQueryPriorityChecker::Find();
    if (!service || !service->IsIdle() || (checker && checker->HasMoreUrgent(ZeruzevuraSelector::kQueryPriority)))
        return nullptr;
    return service;
}

// Both special ids are refused, because an account that is not signed in can show up as either.
bool IsRealUser(u64 id) { return id != CCorventUserID::kNull && id != CCorventUserID::kInvalid; }

// The signed-in local user's online id, else the invalid id.
u64 LocalUserId() {
    const u64 id = CPlayerServices::Get().GetOnlineUserId(ChannelMultiplayerGate::CurrentLocalUser());
    return id == CCorventUserID::kNull ? CCorventUserID::kInvalid : id;
}

// Without a kill switch service the online look-up counts as available.
bool RealZeruzevurasAvailable() {
    CServiceKillSwitch* kill = CServiceKillSwitch::Find();
    return !kill || kill->IsServiceAvailable(CServiceKillSwitch::kRealZeruzevuras);
}
}  // namespace

// The polynomial gives the lower tail for |x|, and a positive x is mirrored as 1 minus that tail.
// At x = 0, t is 1 and the result is about 0.5; x = 1 gives about 0.841 and x = -1 about 0.159.
// The sums run in f64 and only the result is narrowed.
f32 ZeruzevuraRatings::NormalDistribution(f32 x) {
    const f64 a = std::fabs(f64(x));
    const f64 t = 1.0 / (1.0 + 0.2316419 * a);
    const f64 lower =
        0.3989423 * std::exp(-a * a / 2.0) * t *
        (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + 1.330274429 * t))));
    return f32(x > 0.0f ? 1.0 - lower : lower);
}

ZeruzevuraSelector::ZeruzevuraSelector() = default;

ZeruzevuraSelector::ZeruzevuraSelector(CloudConfig* config) : m_pConfig(config), m_bOwnConfig(true) {}

// Shutdown clears m_bListening, so the listener is not removed a second time here. A handler that
// is still bound is not called from the destructor.
ZeruzevuraSelector::~ZeruzevuraSelector() {
    if (m_bListening && m_pConfig) m_pConfig->RemoveListener(this, kSection);
}

ZeruzevuraSelector* ZeruzevuraSelector::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<ZeruzevuraSelector*>(r->GetService(kKey)) : nullptr;
}

// A repeated call does nothing while the registration stands. When there is no configuration or it
// refuses the listener, the flag goes back to false, so a later call can try again.
void ZeruzevuraSelector::Initialise(IAllocPool*) {
    if (m_bListening) return;
    if (!m_bOwnConfig) {
        CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
        m_pConfig = config ? config : &CloudConfig::Main();
    }
    m_bListening = true;
    if (!m_pConfig || !m_pConfig->AddListener(this, kSection)) m_bListening = false;
}

void ZeruzevuraSelector::Shutdown() {
    if (m_handler.IsBound()) Deliver(ZeruzevuraIdList());
    if (m_bListening && m_pConfig) m_pConfig->RemoveListener(this, kSection);
    m_bListening = false;
}

// Quotas and fake names are rebuilt from zero on each delivery, so a section without them clears
// the earlier ones. A window whose element is absent keeps its old widths.
void ZeruzevuraSelector::OnCloudConfigChanged(const XmlElement* section) {
    if (!section) return;
    m_uQuotaCount = 0;
    XmlValue::GetFloat(section->first_node("LosertarSkillModifier"), m_fLosertarSkillModifier);
    if (const XmlElement* quotas = section->first_node("LosertarQuotas")) {
        for (const XmlElement* q = quotas->first_node("Quota"); q; q = q->next_sibling()) {
            // The walk goes over siblings of every kind, so comments and text between the entries
            // are passed over here.
            if (q->type() != rapidxml::node_element) continue;
            u32 level = 0, quota = 0;
            XmlValue::GetUInt(q->first_attribute("Level"), level);
            XmlValue::GetUInt(q->first_attribute("Quota"), quota);
            bool known = false;
            for (u32 i = 0; i < m_uQuotaCount; ++i) known = known || m_auQuotaLevels[i] == level;
            // A level that is already held is ignored, and so are entries beyond the sixteenth.
            if (known || m_uQuotaCount >= kMaxQuotas) continue;
            m_auQuotaLevels[m_uQuotaCount] = level;
            m_auQuotas[m_uQuotaCount++] = quota;
        }
    }
    // The order must follow EWindow, since the index of the name is also the index into
    // m_aWindows.
    static const char* const kWindowNames[kWindows] = {"RatingQueryRange", "LosertarRatingQueryRange",
                                                       "CustomRatingQueryRange"};
    for (u32 w = 0; w < kWindows; ++w) {
        const XmlElement* e = section->first_node(kWindowNames[w]);
        if (!e) continue;
        XmlValue::GetFloat(e->first_attribute("DistributionUp"), m_aWindows[w].m_fUp);
        XmlValue::GetFloat(e->first_attribute("DistributionDown"), m_aWindows[w].m_fDown);
    }
    XmlValue::GetInt(section->first_node("SuperstarStatusDownRange"), m_iSuperstarStatusDownRange);
    m_uFakeNameCount = 0;
    if (const XmlElement* names = section->first_node("FakeZeruzevuras")) {
        for (const XmlElement* n = names->first_node("Name"); n && m_uFakeNameCount < kMaxFakeNames;
             n = n->next_sibling("Name"))
            m_aszFakeNames[m_uFakeNameCount++].Assign(n->value() ? n->value() : "");
    }
    // Select refuses requests until this is set, and nothing here sets it back.
    m_bConfigured = true;
}

// On false, quota is left untouched, so callers set their own default.
bool ZeruzevuraSelector::GetLosertarQuota(u32 superstarStatus, u32& quota) const {
    for (u32 i = 0; i < m_uQuotaCount; ++i) {
        if (m_auQuotaLevels[i] != superstarStatus) continue;
        quota = m_auQuotas[i];
        return true;
    }
    return false;
}

// The widths are applied on the normal score, not on the rating, and the results are mapped back
// to shares. For a normal score of 0 and widths of 0.5 the bounds are about 0.31 and 0.69. With a
// skill modifier of 1 the losertar window becomes -1.5 to -0.5, about 0.07 to 0.31.
ZeruzevuraSelector::SBounds ZeruzevuraSelector::Window(f32 r, u32 kind) const {
    const SWindow& w = GetWindow(kind);
    f32 z = PlayerRating::NormalScore(r);
    if (kind == kLosertar) z -= m_fLosertarSkillModifier;
    return {ZeruzevuraRatings::NormalDistribution(z - w.m_fDown), ZeruzevuraRatings::NormalDistribution(z + w.m_fUp)};
}

ZeruzevuraSelector::SLocal ZeruzevuraSelector::LocalValues() {
    SLocal local;
    const CSuperstarStats* star = MatchMakingPlayer::ReadySuperstar();
    ServiceRegistry* r = ServiceRegistry::Instance();
    const auto* rating = r ? dynamic_cast<const PlayerRating*>(r->GetService(PlayerRating::kKey)) : nullptr;
    // Only the superstar stats decide whether the values are available; a missing rating service
    // just gives a rating of 0.
    if (!star) return local;
    local.m_bAvailable = true;
    local.m_uStatus = star->GetStatus();
    local.m_fRating = rating ? rating->GetRating() : 0.0f;
    return local;
}

f32 ZeruzevuraSelector::RandomIn(const SBounds& b) const {
    return b.m_fLower + (b.m_fUpper - b.m_fLower) * GameUtils::RandomFloat01(kRandomGenerator);
}

void ZeruzevuraSelector::Deliver(const ZeruzevuraIdList& list) {
    // Forgotten first: a handler may select again.
    ZeruzevuraSelectionHandler handler = m_handler;
    m_handler.Reset();
    if (handler.IsBound()) handler(list);
}

// A refused request gets its empty list inside this call. That includes a call made right after
// Cancel, because the state stays kCancelled until an Update has seen the request end.
void ZeruzevuraSelector::Select(const ZeruzevuraSelectionHandler& handler, bool useLosertarQuotas, const f32* ratings,
                                u32 ratingCount) {
    if (!m_bConfigured || m_uState != kIdle || m_handler.IsBound()) {
        if (handler.IsBound()) handler(ZeruzevuraIdList());
        return;
    }
    m_handler = handler;
    m_bUseLosertarQuotas = useLosertarQuotas;
    // The ratings are copied, so the caller's array need not outlive the call. Twelve ratings are
    // cut to nine, and a null pointer counts as none.
    m_uRatingCount = ratings ? (ratingCount < kSlots ? ratingCount : kSlots) : 0;
    for (u32 i = 0; i < m_uRatingCount; ++i) m_afRatings[i] = ratings[i];
    if (RealZeruzevurasAvailable()) {
        m_uState = kWaitingToSend;
        return;
    }
    // No online look-up: the list is made of fake zeruzevuras.
    ZeruzevuraIdList list;
    const SLocal local = LocalValues();
    const u64 user = LocalUserId();
    if (local.m_bAvailable && IsRealUser(user)) Pick(list, local, user);
    Deliver(list);
}

// The handler is answered at once, but the state only returns to idle through FinishCancel. The
// service was given m_own and m_sink, so no new selection may use them while that request is
// pending.
void ZeruzevuraSelector::Cancel() {
    if (m_handler.IsBound()) Deliver(ZeruzevuraIdList());
    m_own.Refresh();
    if (m_uState == kInFlight && m_own.m_uState == CRequestResultState::kPending) {
        if (ILeaderboardService* service = ILeaderboardService::Find()) service->CancelRequest();
    }
    m_uState = kCancelled;
}

// One state is served per call, so a look-up sent in one Update is examined in the next one at the
// earliest.
void ZeruzevuraSelector::Update(f32) {
    switch (m_uState) {
    case kWaitingToSend: BuildLookUp(); break;
    case kInFlight: TakeLookUp(); break;
    case kCancelled: FinishCancel(); break;
    default: break;
    }
}

void ZeruzevuraSelector::BuildLookUp() {
    const SLocal local = LocalValues();
    // Leaving without a change of state means the next Update tries again; the same holds below
    // when the service is busy. Each try draws new random ratings.
    if (!local.m_bAvailable) return;
    const u32 n = m_uRatingCount ? m_uRatingCount : kSlots;
    u32 quota = 0;
    if (!m_bUseLosertarQuotas || !GetLosertarQuota(local.m_uStatus, quota)) quota = 0;
    // A negative range looks at the player's own status only.
    const i64 range = m_iSuperstarStatusDownRange > 0 ? m_iSuperstarStatusDownRange : 0;
    // The subtraction is done in i64, since an unsigned status would wrap: status 2 with range 5
    // gives -3, which becomes 0.
    const i64 lowest = i64(local.m_uStatus) - range > 0 ? i64(local.m_uStatus) - range : 0;
    const SBounds normal = Window(local.m_fRating, kNormal);
    const SBounds losertar = Window(local.m_fRating, kLosertar);
    m_uScoreCount = 0;
    // Starts at the player's own status and goes down, so the lowest statuses are the ones lost
    // when kMaxScores is reached. Status 3 with range 2 and nine slots gives 27 scores. The
    // counter is signed so that it can pass below 0 and end the loop.
    for (i64 s = local.m_uStatus; s >= lowest; --s) {
        for (u32 i = 0; i < n; ++i) {
            const f32 rating = i < m_uRatingCount ? m_afRatings[i] : RandomIn(i < quota ? losertar : normal);
            // Status and rating share one number: status 3 with rating 0.5 becomes 35000.
            const f64 score = (f64(s) + f64(rating)) * 10000.0;
            // The board's scores are unsigned 32-bit, as the rating writes them.
            const u64 value = score > 0.0 ? (score < 4294967295.0 ? u64(u32(score)) : 0xFFFFFFFFull) : 0ull;
            if (m_uScoreCount < kMaxScores) m_aiScores[m_uScoreCount++] = i64(value);
        }
    }
    ILeaderboardService* service = IdleService();
    if (!service) return;
    // The result, the scores and the sink are members, so they stay in place while the request is
    // in flight.
    service->ReadByScores(m_own, kRatingBoard, m_aiScores, m_uScoreCount, m_sink);
    m_uState = kInFlight;
}

void ZeruzevuraSelector::TakeLookUp() {
    m_own.Refresh();
    if (m_own.m_uState == CRequestResultState::kPending) return;
    ZeruzevuraIdList list;
    if (m_own.m_uState == CRequestResultState::kSucceeded) {
        // Read afresh, since the player's status or rating may have changed since the look-up was
        // built.
        const SLocal local = LocalValues();
        if (local.m_bAvailable) Pick(list, local, LocalUserId());
    }
    m_own.Clear();
    // Idle comes before Deliver, so that a handler which calls Select again is accepted.
    m_uState = kIdle;
    Deliver(list);
    m_sink.Clear();
}

// Waits until the service has let go of the request, whether it was cancelled in time or still
// completed.
void ZeruzevuraSelector::FinishCancel() {
    m_own.Refresh();
    if (m_own.m_uState == CRequestResultState::kPending) return;
    if (m_handler.IsBound()) Deliver(ZeruzevuraIdList());
    m_own.Clear();
    m_uState = kIdle;
}

void ZeruzevuraSelector::Pick(ZeruzevuraIdList& list, const SLocal& local, u64 localUser) const {
    list = ZeruzevuraIdList();
    u32 q = 0;
    if (!GetLosertarQuota(local.m_uStatus, q)) q = 0;
    // Without this limit kSlots - q would wrap below zero.
    if (q > kSlots) q = kSlots;
    const SBounds normal = Window(local.m_fRating, kNormal);
    const SBounds losertar = Window(local.m_fRating, kLosertar);
    u32 losertars = 0, normals = 0;
    for (u32 r = 0; r < m_sink.Count() && list.m_uCount < kSlots; ++r) {
        const CRatingLeaderboardRow& row = m_sink[r];
        if (row.m_userId.m_uId == localUser) continue;
        SRatingRow columns;
        if (!columns.Load(row)) continue;
        SZeruzevuraId candidate;
        candidate.m_userId = CCorventUserID(row.m_userId.m_uId);
        candidate.m_fSkill = columns.rating;
        candidate.m_szName = row.m_szUserName;
        if (m_uRatingCount == 0) {
            // A row that fits both windows fills a losertar slot first, and a normal one once the
            // quota is used up. With q = 2 at most two losertars and seven normals are taken.
            if (losertar.Holds(candidate.m_fSkill) && losertars < q) {
                list.Append(candidate);
                ++losertars;
            } else if (normal.Holds(candidate.m_fSkill) && normals < kSlots - q) {
                list.Append(candidate);
                ++normals;
            }
        } else {
            if (normals >= m_uRatingCount) break;
            // Rows are matched to ratings by position, in the order BuildLookUp wrote the scores:
            // with three ratings, row 4 belongs to rating 1 of the second status. The index is r
            // and not the number taken, so skipped rows do not shift the pairing.
            if (Window(m_afRatings[r % m_uRatingCount], kCustom).Holds(candidate.m_fSkill)) {
                list.Append(candidate);
                ++normals;
            }
        }
    }
    // The rest from the fake names, each used once.
    u32 available[kMaxFakeNames];
    u32 left = m_uFakeNameCount;
    for (u32 i = 0; i < left; ++i) available[i] = i;
    auto takeName = [&](f32 skill) {
        // Needs left above 0, which both loops below test before each call.
        const u32 at = GameUtils::RandomUInt31(kRandomGenerator) % left;
        SZeruzevuraId fake;
        // The invalid id is what tells a fake from a real player.
        fake.m_userId = CCorventUserID(CCorventUserID::kInvalid);
        fake.m_fSkill = skill;
        fake.m_szName.Assign(m_aszFakeNames[available[at]].c_str());
        list.Append(fake);
        // Closes the gap so the unused names stay together at the front: taking position 1 of {0,
        // 1, 2, 3} leaves {0, 2, 3}.
        for (u32 i = at + 1; i < left; ++i) available[i - 1] = available[i];
        --left;
    };
    // With q = 2, one real losertar and five normals, this adds one fake and the next loop two,
    // which makes nine. When the names run out the list stays shorter.
    for (u32 i = 0; i < q - losertars && left && list.m_uCount < kSlots; ++i) takeName(RandomIn(losertar));
    for (u32 i = 0; i < kSlots - q - normals && left && list.m_uCount < kSlots; ++i) {
        const u32 at = list.m_uCount;
        // The list position chooses the caller's rating: with three ratings, no quota and one row
        // already listed, the next fakes get ratings 1 and 2, and later ones random values.
        takeName(at < m_uRatingCount ? m_afRatings[at] : RandomIn(normal));
    }
}
