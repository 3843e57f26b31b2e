/*
 * Keeps the matchmaking algorithms read from a configuration section and applies the one that fits
 * the current request. LoadAlgorithms and SetRequestContext supply the state; SelectAlgorithm then
 * picks an algorithm anew in each call that needs one. Its filters and sorts describe the session
 * to publish, build the search for others, tell whether a published session is out of date and
 * sift the results that come back. Values not fixed in the configuration come from a shared
 * evaluator. Publishing and searching put values into four numbered slots, so the order of filters
 * and sorts must mean the same on both sides.
 */
#include "multiplayer/matchmaking/query_generator.h"

#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_feature_objects.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "multiplayer/channel_gate.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/registry_lookup.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "online/users/online_user_service.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const RegistryTypeInfo MatchMakingQueryGenerator::kKey{"MatchMakingQueryGeneratorRef_featureTypeInfo"};
const RegistryTypeInfo IMatchMakingTelemetryReports::kKey{"MatchMakingTelemetryMessageBuilderRef_serviceTypeInfo"};

namespace {
const RegistryTypeInfo kSelectorKey{"ZeruzevuraSelectorRef_serviceTypeInfo"};
const RegistryTypeInfo kServerOverrideKey{"ServerOverrideRef_featureTypeInfo"};

// Shared by all generators and borrowed: nothing here deletes it. Whoever sets it must keep the
// object alive until another pointer or null has been set and calls already under way have ended.
std::atomic<const IMatchMakingAttributeEvaluator*> g_evaluator{nullptr};

// --- reading the section ------------------------------------------------
// A number attribute that is there but does not read as a number counts as
// absent: the section comes from a download.

const char* Attribute(const XmlElement* e, const char* name) { return XmlNode::GetAttributeValue(e, name); }

// Needs at least one character consumed and nothing but white space after it: "12 " passes, "12px"
// and an empty text do not.
bool IsWholeText(const char* text, const char* end) {
    if (end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    return *end == '\0';
}

// The strtoll pass just finds where the number ends; the value itself comes from the XML
// converter. On false the output is untouched, so callers set their own default.
bool ReadInt(const XmlElement* e, const char* name, i32& out) {
    const char* text = Attribute(e, name);
    if (!text) return false;
    char* end = nullptr;
    (void)std::strtoll(text, &end, 10);
    if (!IsWholeText(text, end)) return false;
    out = XmlNumber::StrToL32(text, std::strlen(text));
    return true;
}

bool ReadUInt(const XmlElement* e, const char* name, u32& out) {
    const char* text = Attribute(e, name);
    if (!text) return false;
    char* end = nullptr;
    (void)std::strtoull(text, &end, 10);
    if (!IsWholeText(text, end)) return false;
    out = XmlNumber::StrToUL32(text, std::strlen(text), 10);
    return true;
}

bool ReadFloat(const XmlElement* e, const char* name, f32& out) {
    const char* text = Attribute(e, name);
    if (!text) return false;
    char* end = nullptr;
    (void)std::strtod(text, &end);
    if (!IsWholeText(text, end)) return false;
    const f32 v = XmlNumber::TextToFloat(text, std::strlen(text));
    // strtod also takes words such as "inf" and "nan", so the converted value is checked as well.
    // A NaN would make later comparisons with limits and chances false.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

// An absent attribute becomes an empty string, which callers test for instead of a return value.
void ReadText(const XmlElement* e, const char* name, CString& out) {
    const char* text = Attribute(e, name);
    out.Assign(text ? text : "");
}

// The position in the list is the type, and SelectAlgorithm compares it with the sub game mode:
// "Arena" gives 2. Keep the order. The match is case-sensitive, and a null text is refused because
// the loop is never entered.
bool ReadType(const char* text, u32& out) {
    static const char* const kTypes[] = {"Free", "On Demand", "Arena", "Max"};
    for (u32 i = 0; text && i < 4; ++i)
        if (std::strcmp(text, kTypes[i]) == 0) {
            out = i;
            return true;
        }
    return false;
}

void ReadAttributes(const XmlElement* list, MatchMakingAlgorithm& a) {
    if (!list) return;
    for (const XmlElement* e = list->first_node("Attribute"); e; e = e->next_sibling("Attribute")) {
        MatchMakingAttribute attribute;
        ReadText(e, "name", attribute.m_szName);
        for (const XmlElement* c = e->first_node("Contribution"); c; c = c->next_sibling("Contribution")) {
            MatchMakingAttribute::SContribution part;
            ReadText(c, "name", part.m_szName);
            // A contribution without a usable modifier counts in full.
            if (!ReadFloat(c, "modifier", part.m_fModifier)) part.m_fModifier = 1.0f;
            // Nameless parts are dropped here, so they do not count towards the two that a
            // combination needs below.
            if (!part.m_szName.IsEmpty() && attribute.m_uContributionCount < MatchMakingAttribute::kMaxContributions)
                attribute.m_aContributions[attribute.m_uContributionCount++] = part;
        }
        // One part is no combination.
        if (!attribute.m_szName.IsEmpty() && attribute.m_uContributionCount >= 2 &&
            a.m_uAttributeCount < MatchMakingAlgorithm::kMaxAttributes)
            a.m_aAttributes[a.m_uAttributeCount++] = attribute;
    }
}

void ReadFilters(const XmlElement* list, MatchMakingAlgorithm& a) {
    if (!list) return;
    for (const XmlElement* e = list->first_node("Attribute"); e; e = e->next_sibling("Attribute")) {
        const char* name = Attribute(e, "name");
        // The order in the section decides which slot a filter's value takes later. Names past the
        // room are ignored without rejecting the algorithm.
        if (name && a.m_uFilterCount < MatchMakingAlgorithm::kMaxFilters) a.m_aFilters[a.m_uFilterCount++].Assign(name);
    }
}

// False when no sort was accepted.
bool ReadSorts(const XmlElement* list, MatchMakingAlgorithm& a) {
    if (!list) return false;
    bool accepted = false;
    for (const XmlElement* e = list->first_node("Attribute"); e; e = e->next_sibling("Attribute")) {
        MatchMakingSort sort;
        ReadText(e, "name", sort.m_szName);
        // The -1 makes a sort without a usable weighting fail the test for a positive one below.
        if (!ReadFloat(e, "weighting", sort.m_fWeighting)) sort.m_fWeighting = -1.0f;
        // A limit that is not positive means no limit: the code that compares distances tests for
        // more than 0 first.
        if (!ReadFloat(e, "limitdelta", sort.m_fLimitDelta)) sort.m_fLimitDelta = -1.0f;
        // Remembers whether a value was given, since 0 is a valid client value and could not mark
        // its absence.
        sort.m_bHasClientValue = ReadFloat(e, "clientvalue", sort.m_fClientValue);
        if (!sort.m_bHasClientValue) sort.m_fClientValue = 0.0f;
        // Written as a negation so that a NaN would be refused too.
        if (!(sort.m_fWeighting > 0.0f) || sort.m_szName.IsEmpty()) continue;
        // Accepted, even when there is no room left for it.
        accepted = true;
        if (a.m_uSortCount < MatchMakingAlgorithm::kMaxSorts) a.m_aSorts[a.m_uSortCount++] = sort;
    }
    return accepted;
}

bool ReadWeightedRandom(const XmlElement* e, MatchMakingAlgorithm& a) {
    if (!e) return false;
    const bool hasMin = ReadFloat(e, "minimumchance", a.m_fMinimumChance);
    const bool hasMax = ReadFloat(e, "maximumchance", a.m_fMaximumChance);
    // One chance alone stands for both: a minimum of 0.3 without a maximum gives 0.3 and 0.3.
    if (hasMin && !hasMax) a.m_fMaximumChance = a.m_fMinimumChance;
    if (hasMax && !hasMin) a.m_fMinimumChance = a.m_fMaximumChance;
    if (hasMin || hasMax) {
        a.m_bDoQuery = true;
        const bool hasDistance = ReadFloat(e, "distanceforminimum", a.m_fDistanceForMinimum);
        // With equal chances FilterResults settles each case before it divides by the distance, so
        // the distance may be missing. With different chances it is required.
        return hasDistance || a.m_fMinimumChance == a.m_fMaximumChance;
    }
    // Without chances the algorithm is only a way not to search.
    const char* doQuery = Attribute(e, "doQuery");
    // Reached without either chance. The element is then accepted just when it says
    // doQuery="false", in upper or lower case; otherwise the algorithm is malformed.
    return doQuery && strcasecmp(doQuery, "false") == 0;
}

// False when the algorithm is malformed.
bool ReadAlgorithm(const XmlElement* e, MatchMakingAlgorithm& a) {
    // Fills the record as it goes, so after false it is half read and must be thrown away. The
    // service id, a known type, an accepted sort and the weighted random element are required; the
    // additional attributes and filters are optional.
    ReadText(e, "description", a.m_szDescription);
    const XmlElement* service = e->first_node("Corvent");
    if (!service || !ReadInt(service, "id", a.m_iId)) return false;
    ReadText(service, "context", a.m_szContext);
    const XmlElement* criteria = e->first_node("SelectionCriteria");
    if (!criteria || !ReadType(Attribute(criteria, "type"), a.m_uType)) return false;
    // 0 is the value SelectAlgorithm takes as "fits any", for the group and for the NAT type
    // below.
    if (!ReadUInt(criteria, "groupOverride", a.m_uGroupOverride)) a.m_uGroupOverride = 0;
    if (!ReadInt(criteria, "natType", a.m_iNATType)) a.m_iNATType = 0;
    ReadAttributes(e->first_node("AdditionalAttributes"), a);
    ReadFilters(e->first_node("Filter"), a);
    if (!ReadSorts(e->first_node("Sort"), a)) return false;
    return ReadWeightedRandom(e->first_node("WeightedRandom"), a);
}

// The session summary carries its sort values as the bits of floats.
f32 SummarySort(const SessionSummary& s, u32 i) {
    f32 v;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0, where a cast would
    // give 1065353216.
    std::memcpy(&v, &s.m_auSortValues[i], sizeof v);
    return v;
}

u32 TestGrouping() {
    // Callers add 1, so without a configuration the group is 1.
    const CGameConfig* config = GameConfig::Get();
    return config ? config->MatchmakingTestGrouping : 0;
}

i32 LocalUser() { return i32(ChannelMultiplayerGate::CurrentLocalUser()); }
}  // namespace

// --- records ----------------------------------------------------------------

const MatchMakingAttribute* MatchMakingAlgorithm::FindAttribute(const char* name) const {
    // The pointer leads into this algorithm's own array and holds as long as the algorithm does. A
    // null name finds nothing.
    for (u32 i = 0; name && i < m_uAttributeCount; ++i)
        if (m_aAttributes[i].m_szName == name) return &m_aAttributes[i];
    return nullptr;
}

void SMatchMakingQueryRecord::CopyTo(CMatchMakingSearchParams& p) const {
    p.m_queryValue = m_uGameType;
    // The criteria go by position, so their order is part of what the search sends and must not be
    // rearranged. Unsigned values keep their bits: 0xFFFFFFFF arrives as -1.
    p.m_criteria[0] = i32(m_uReserved);
    p.m_criteria[1] = i32(m_uGameMode);
    p.m_criteria[2] = i32(m_uSubGameMode);
    p.m_criteria[3] = i32(m_uChannelId);
    p.m_criteria[4] = i32(m_uInstrument);
    p.m_countLess1 = m_uMaxNumPlayers;
    p.m_timeSeconds = m_iServerTimeOffset;
    for (u32 i = 0; i < 4; ++i) {
        p.m_filter[i] = i32(m_auFilterParams[i]);
        p.m_sortValue[i] = m_afSortParams[i];
        // The sort's weight travels in m_sortRange, at the same index as its value.
        p.m_sortRange[i] = m_afSortWeightParams[i];
    }
}

IMatchMakingTelemetryReports* IMatchMakingTelemetryReports::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Null without a registry, or when the registered service is not of this interface. Callers
    // then skip the report and carry on.
    return r ? dynamic_cast<IMatchMakingTelemetryReports*>(r->GetService(kKey)) : nullptr;
}

// --- the local player -------------------------------------------------------

CPlayer* MatchMakingPlayer::Find() {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->FindPlayerByUserID(u32(LocalUser())) : nullptr;
}

const CSuperstarStats* MatchMakingPlayer::ReadySuperstar() {
    const CPlayer* player = Find();
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* star = stats ? stats->GetSuperstarStats() : nullptr;
    // Both conditions must hold before the status is used. Null therefore means "not a superstar,
    // or not known yet", and the session is sized as for an ordinary player.
    return star && star->IsReady() && star->IsLevelReceived() ? star : nullptr;
}

u32 MatchMakingPlayer::LosertarQuota(u32 superstarStatus) {
    ServiceRegistry* r = ServiceRegistry::Instance();
    const auto* quotas = r ? dynamic_cast<const ILosertarQuotaSource*>(r->GetService(kSelectorKey)) : nullptr;
    u32 quota = 0;
    // Without a source, or when it gives no quota, 0 is returned and no places are taken off the
    // session.
    return quotas && quotas->GetLosertarQuota(superstarStatus, quota) ? quota : 0;
}

CTimeValue MatchMakingPlayer::ServerTimeOffset() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    const auto* source = r ? dynamic_cast<const IServerTimeOffsetSource*>(r->GetFeature(kServerOverrideKey)) : nullptr;
    return source ? source->GetServerTimeOffset() : CTimeValue();
}

// The published session and the search both convert through here, so that the two sides compare
// the same kind of number.
i32 MatchMakingPlayer::ServerTimeOffsetField(CTimeValue offset) { return offset.GetMillisecondPart(); }

// --- the generator ----------------------------------------------------------

MatchMakingQueryGenerator::MatchMakingQueryGenerator() {
    // A context to start from until SetRequestContext replaces it. Sub game mode 0 matches
    // algorithms of type "Free".
    m_tSummary.m_uGameMode = 2;
    m_tSummary.m_uSubGameMode = 0;
    m_tSummary.m_uInstrument = 0xFFFFFFFFu;
    m_tSummary.m_uChannelId = 0xFFFFFFFFu;
}

MatchMakingQueryGenerator::~MatchMakingQueryGenerator() { m_uAlgorithmCount = 0; }

void MatchMakingQueryGenerator::SetAttributeEvaluator(const IMatchMakingAttributeEvaluator* evaluator) {
    g_evaluator.store(evaluator);
}
const IMatchMakingAttributeEvaluator* MatchMakingQueryGenerator::GetAttributeEvaluator() { return g_evaluator.load(); }

void MatchMakingQueryGenerator::LoadAlgorithms(const XmlElement* section) {
    // Old entries are cleared, not just uncounted, so nothing of them lingers in unused places.
    // Pointers that SelectAlgorithm returned earlier no longer describe the same algorithm after
    // this.
    for (u32 i = 0; i < m_uAlgorithmCount; ++i) m_aAlgorithms[i] = MatchMakingAlgorithm();
    m_uAlgorithmCount = 0;
    const XmlElement* list = section ? section->first_node("Algorithms") : nullptr;
    if (!list) return;
    for (const XmlElement* e = list->first_node("Algorithm"); e; e = e->next_sibling("Algorithm")) {
        MatchMakingAlgorithm algorithm;
        // Each algorithm is read into a local first, so a malformed one never reaches the array
        // and the next one is still tried. Those past the limit are dropped.
        if (ReadAlgorithm(e, algorithm) && m_uAlgorithmCount < kMaxAlgorithms)
            m_aAlgorithms[m_uAlgorithmCount++] = algorithm;
    }
}

void MatchMakingQueryGenerator::SetRequestContext(const SessionSummary& summary, const SessionSizeParameters& size) {
    // Both are copied. The choice of algorithm depends on the summary, so set the context before
    // building, filling or filtering.
    m_tSummary = summary;
    m_tSize = size;
}

bool MatchMakingQueryGenerator::FilterValue(const MatchMakingAlgorithm& algorithm, const char* name, u32& out) const {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // is set in between.
    const IMatchMakingAttributeEvaluator* evaluator = GetAttributeEvaluator();
    return evaluator && evaluator->GetFilterValue(*this, algorithm, name, out);
}

// Does not look at the sort's client value; callers that want it to win check for it first.
bool MatchMakingQueryGenerator::SortValue(const MatchMakingAlgorithm& algorithm, const MatchMakingSort& sort,
                                          f32& out) const {
    const IMatchMakingAttributeEvaluator* evaluator = GetAttributeEvaluator();
    return evaluator && evaluator->GetSortValue(*this, algorithm, sort, out);
}

// The first fit in section order wins, so an algorithm for one group or NAT type must stand before
// a general one of the same type. With a test grouping of 0 the group is 1: an override of 1 fits,
// 2 does not, and 0 fits either way.
const MatchMakingAlgorithm* MatchMakingQueryGenerator::SelectAlgorithm() const {
    const u32 group = TestGrouping() + 1;
    const IMatchMakingAttributeEvaluator* evaluator = GetAttributeEvaluator();
    // Without a known NAT type, only the algorithms for any type fit.
    const u32 nat = evaluator ? evaluator->GetNATType() : 0;
    for (u32 i = 0; i < m_uAlgorithmCount; ++i) {
        const MatchMakingAlgorithm& a = m_aAlgorithms[i];
        if (a.m_uType != m_tSummary.m_uSubGameMode) continue;
        if (a.m_uGroupOverride != 0 && a.m_uGroupOverride != group) continue;
        if (a.m_iNATType != 0 && u32(a.m_iNATType) != nat) continue;
        return &a;
    }
    return nullptr;
}

bool MatchMakingQueryGenerator::IsRequestStale() const {
    const MultiplayerController* mp = MultiplayerRegistry::Feature<MultiplayerController>();
    SessionSummary session;
    // With no session to compare against, the request counts as stale.
    if (!mp || !mp->GetSessionSummary(session, MultiplayerController::kSessionKey)) return true;
    if (session.m_uGameMode != m_tSummary.m_uGameMode || session.m_uSubGameMode != m_tSummary.m_uSubGameMode ||
        session.m_uInstrument != m_tSummary.m_uInstrument || session.m_uChannelId != m_tSummary.m_uChannelId)
        return true;
    const MatchMakingAlgorithm* algorithm = SelectAlgorithm();
    // Mode, instrument and channel already agree, and without an algorithm there is nothing else
    // to compare.
    if (!algorithm) return false;
    // The session holds four of each; those past them cannot be compared.
    u32 n = 0;
    for (u32 i = 0; i < algorithm->m_uFilterCount && n < 4; ++i) {
        u32 value = 0;
        // A filter without a value takes no slot, just as in FillSessionInfo. If the second of
        // three has none, the third is compared with slot 1.
        if (!FilterValue(*algorithm, algorithm->m_aFilters[i].c_str(), value)) continue;
        if (value != session.m_auAttributes[n++]) return true;
    }
    n = 0;
    for (u32 i = 0; i < algorithm->m_uSortCount && n < 4; ++i) {
        const MatchMakingSort& sort = algorithm->m_aSorts[i];
        if (!(sort.m_fLimitDelta > 0.0f)) continue;
        f32 value = sort.m_fClientValue;
        if (!sort.m_bHasClientValue && !SortValue(*algorithm, sort, value)) continue;
        // A difference equal to the limit still passes: with a limit of 10, 10 is current and 10.5
        // is stale.
        if (std::fabs(value - SummarySort(session, n++)) > sort.m_fLimitDelta) return true;
    }
    return false;
}

u32 MatchMakingQueryGenerator::GetTokenCount() const {
    const CPlayer* player = MatchMakingPlayer::Find();
    const CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CRivalsArenaStats* arena = stats ? stats->GetRivalsArena() : nullptr;
    // Missing player, missing statistics and statistics not ready yet all read as 0 tokens.
    return arena && arena->IsReady() ? arena->GetTokenTotal() : 0;
}

CFixedString<MatchMakingQueryGenerator::kMaxSessionNameLength + 1> MatchMakingQueryGenerator::BuildSessionName() {
    CFixedString<64> online;
    // Without a local player or the user service the name part stays empty and the result begins
    // with the underscore.
    if (MatchMakingPlayer::Find())
        if (const OnlineUserService* users = OnlineUserService::Find())
            users->GetUserName(u32(LocalUser()), online);
    CFixedString<kMaxSessionNameLength + 1> name;
    name.Format("%s_%s", online.c_str(), kSessionNameSuffix);
    return name;
}

SMatchMakingQueryRecord MatchMakingQueryGenerator::BaseRecord() const {
    SMatchMakingQueryRecord r;
    r.m_uGameType = TestGrouping() + 1;
    r.m_uReserved = 0;
    r.m_uGameMode = m_tSummary.m_uGameMode;
    r.m_uSubGameMode = m_tSummary.m_uSubGameMode;
    r.m_uChannelId = m_tSummary.m_uChannelId;
    r.m_uInstrument = m_tSummary.m_uInstrument;
    // A capacity of 4 is sent as 3. The subtraction is unsigned, so the size parameters must be
    // set, with a capacity of at least 1, before this runs.
    r.m_uMaxNumPlayers = m_tSize.m_auValues[0] - 1;
    r.m_iServerTimeOffset = MatchMakingPlayer::ServerTimeOffsetField(MatchMakingPlayer::ServerTimeOffset());
    return r;
}

void MatchMakingQueryGenerator::FillSessionInfo(CSessionMatchMakingInfo& info, CString& requestName) const {
    const MatchMakingAlgorithm* algorithm = SelectAlgorithm();
    // Without an algorithm the caller's request name is left as it was.
    if (algorithm) requestName.Assign(algorithm->m_szContext.c_str());

    if (lkNetImpl* net = lkNetImpl::getInstance()) {
        lkReference<lkCommonAddr> own;
        net->getLocalCommonAddr(own);
        info.setHostAddr(own);
    }
    info.SetName(BuildSessionName().c_str());

    const u32 capacity = m_tSize.m_auValues[0];
    // The full capacity first; it is lowered further down when the local player is a ready
    // superstar.
    info.SetMaxPlayers(capacity);
    info.SetValue0(0);
    info.SetGameType(TestGrouping() + 1);
    info.SetGameMode(i32(m_tSummary.m_uGameMode));
    info.SetSubGameMode(i32(m_tSummary.m_uSubGameMode));
    info.SetChannel(i32(m_tSummary.m_uChannelId));
    info.SetInstrument(i32(m_tSummary.m_uInstrument));
    info.SetTimeOffset(MatchMakingPlayer::ServerTimeOffsetField(MatchMakingPlayer::ServerTimeOffset()));
    info.SetValue1(m_tSize.m_auValues[1]);
    info.SetValue2(0);

    // The losertar slots are the zeruzevuras', not the players'.
    if (const CSuperstarStats* star = MatchMakingPlayer::ReadySuperstar()) {
        const u32 quota = MatchMakingPlayer::LosertarQuota(star->GetStatus());
        // Capacity 8 with a quota of 3 leaves 5. A quota of 8 or more gives 0, where the plain
        // unsigned subtraction could wrap to a huge number.
        info.SetMaxPlayers(quota < capacity ? capacity - quota : 0);
    }

    // The caller's object may hold values from an earlier fill, so every slot is cleared before
    // the early return and before the partial fill below.
    for (u32 i = 0; i < CSessionMatchMakingInfo::kValues; ++i) {
        info.SetFilter(i, 0);
        info.SetSort(i, 0.0f);
    }
    if (!algorithm) return;
    u32 stored = 0;
    for (u32 i = 0; i < algorithm->m_uFilterCount && stored < 4; ++i) {
        u32 value = 0;
        // The slot number moves on just when a value was found, so the stored values have no gaps.
        if (FilterValue(*algorithm, algorithm->m_aFilters[i].c_str(), value)) info.SetFilter(stored++, i32(value));
    }
    stored = 0;
    for (u32 i = 0; i < algorithm->m_uSortCount && stored < 4; ++i) {
        f32 value = 0.0f;
        // Publishes the evaluated value even when the sort has a client value, which serves the
        // searching side alone.
        if (SortValue(*algorithm, algorithm->m_aSorts[i], value)) info.SetSort(stored++, value);
    }
}

// On false the outputs may already be partly written, so the caller must not send the query.
// Without a fitting algorithm the search still goes out, with the base record alone, and the id
// and request name are left untouched.
bool MatchMakingQueryGenerator::BuildQuery(CMatchMakingSearchParams& query, i32& algorithmId,
                                           CString& requestName) const {
    const MatchMakingAlgorithm* algorithm = SelectAlgorithm();
    // Such an algorithm is a way to say "do not search", so nothing is built or reported.
    if (algorithm && !algorithm->m_bDoQuery) return false;
    if (algorithm) {
        algorithmId = algorithm->m_iId;
        requestName.Assign(algorithm->m_szContext.c_str());
    }
    const MatchMakingVersion* version = MatchMakingVersion::Find();
    query.m_versionMajor = version ? version->m_uMajor : 0;
    query.m_versionMinor = version ? version->m_uMinor : 0;

    SMatchMakingQueryRecord record = BaseRecord();
    if (algorithm) {
        u32 stored = 0;
        for (u32 i = 0; i < algorithm->m_uFilterCount && stored < 4; ++i) {
            u32 value = 0;
            // Refuses instead of skipping: leaving the filter out would shift the later ones into
            // the wrong slots and ask for different sessions.
            if (!FilterValue(*algorithm, algorithm->m_aFilters[i].c_str(), value)) return false;
            record.m_auFilterParams[stored++] = value;
        }
        stored = 0;
        for (u32 i = 0; i < algorithm->m_uSortCount && stored < 4; ++i) {
            const MatchMakingSort& sort = algorithm->m_aSorts[i];
            f32 value = sort.m_fClientValue;
            if (!sort.m_bHasClientValue && !SortValue(*algorithm, sort, value)) return false;
            record.m_afSortParams[stored] = value;
            // Value and weight share a slot, so the index moves on only in this second line.
            record.m_afSortWeightParams[stored++] = sort.m_fWeighting;
        }
    }
    record.CopyTo(query);
    // Reported last, so a refused query leaves no report and the record is complete.
    if (IMatchMakingTelemetryReports* reports = IMatchMakingTelemetryReports::Find()) reports->ReportQuery(record);
    return true;
}

void MatchMakingQueryGenerator::FilterResults(CMatchMakingResultList& results) const {
    const u32 found = results.Count();
    u32 removed = 0, moved = 0;
    if (const MatchMakingAlgorithm* algorithm = SelectAlgorithm()) {
        // Drawn once for the whole list, so all results of one search are judged by the same
        // number, not each by its own.
        const f32 r = GameUtils::RandomFloat01(kFilterRandomGenerator);
        const f32 low = algorithm->m_fMinimumChance;
        const f32 high = algorithm->m_fMaximumChance;
        const f32 distance = algorithm->m_fDistanceForMinimum;
        u32 at = 0;
        // The visits count the original results, while the position advances only past those left
        // in place. With A, B, C and B to be moved, the list becomes A, C, B; the third visit sees
        // C at position 1 and the loop ends before B comes round again.
        for (u32 visit = 0; visit < found; ++visit) {
            const CSessionMatchMakingInfo& result = results[at];
            bool exceeded = false;
            f32 sum = 0.0f;
            u32 used = 0;
            for (u32 i = 0; i < algorithm->m_uSortCount && used < 4; ++i) {
                const MatchMakingSort& sort = algorithm->m_aSorts[i];
                f32 value = sort.m_fClientValue;
                // A sort without a value takes no slot and adds nothing to the distance.
                if (!sort.m_bHasClientValue && !SortValue(*algorithm, sort, value)) continue;
                const f32 d = std::fabs(value - result.GetSort(used++));
                // The loop goes on after a limit is exceeded, because the sum needs the remaining
                // sorts too, including those with no limit of their own.
                if (sort.m_fLimitDelta > 0.0f && d > sort.m_fLimitDelta) exceeded = true;
                sum += d * d;
            }
            // Results within their limits keep their place and are not subject to the draw.
            if (!exceeded) {
                ++at;
                continue;
            }
            const f32 total = std::sqrt(sum);
            bool keep;
            // A draw at or beyond either chance is settled without the distance. With both chances
            // at 0.3, 0.3 keeps the result and 0.31 drops it, so the division below is not
            // reached.
            if (r <= low) {
                keep = true;
            } else if (r >= high) {
                keep = false;
            } else {
                const f32 chance = total > distance ? low : low + (high - low) * total / distance;
                keep = r <= chance;
            }
            if (keep) {
                // To the end, where the visits no longer reach it.
                const CSessionMatchMakingInfo last = results[at];
                // The copy above is needed because erasing changes what the reference to this
                // position shows. Erasing before appending also makes room, so a full list of 16
                // can take the result back.
                results.EraseAt(at);
                results.PushBack(last);
                ++moved;
            } else {
                // The position stays the same, since another result now stands there or the visits
                // are over.
                results.EraseAt(at);
                ++removed;
            }
        }
    }
    // Reported even when no algorithm fits; the list is then unchanged and the counts are the
    // number found, 0 and 0.
    if (IMatchMakingTelemetryReports* reports = IMatchMakingTelemetryReports::Find())
        reports->ReportFilter(found, removed, moved);
}
