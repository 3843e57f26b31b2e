/*
 * Puts the active user into one of the groups of a downloaded XML file and serves that group's
 * children as hashed properties. EVENT_CORVENT_READY sets kStart, and Update then runs at most one
 * step per call, while the download and the user-group tasks work in between. A user who already
 * belongs to a listed group keeps it; otherwise the group furthest below its share is chosen and
 * joined. The runs end in StepApply, also after a failed download, which then leaves no
 * properties. One lock guards the state, and steps take it again through SetState while Update
 * holds it, so it must be re-entrant.
 */
#include "online/clients/ab_testing.h"

#include "core/event/event_manager.h"
#include "core/memory/alloc_pool.h"
#include "game/game.h"
#include "game/services/game_feature_objects.h"
#include "online/users/online_user_service.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

const RegistryTypeInfo ABTesting::kKey{"ABTestingRef_featureTypeInfo"};

namespace {

constexpr const char* kReady = "EVENT_CORVENT_READY";
constexpr const char* kSite = "ABTesting";

// An unsigned 64-bit decimal and nothing else.
bool ReadGroupId(const char* text, u64& out) {
    // Rejecting a non-digit first character also refuses the empty string, signs and leading
    // spaces; out is untouched on failure.
    if (!text || *text < '0' || *text > '9') return false;
    u64 v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const u64 digit = u64(*p - '0');
        // Tests before multiplying, so v never wraps. With v at 1844674407370955161, a digit of 5
        // gives the largest u64 and passes, while 6 lowers the limit to 1844674407370955160 and
        // fails.
        if (v > (~u64(0) - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

// A decimal point selects a floating-point reading; otherwise an integer.
// Text that is no finite number reads as 0.
f32 ReadRatio(const char* text) {
    if (!text) return 0.0f;
    f64 v;
    if (std::strchr(text, '.'))
        v = std::strtod(text, nullptr);
    else
        v = f64(std::strtoll(text, nullptr, 10));
    return std::isfinite(v) ? f32(v) : 0.0f;
}

const XmlElement* FirstElement(const XmlElement* parent) {
    for (const XmlElement* n = parent ? parent->first_node() : nullptr; n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element) return n;
    return nullptr;
}

// With first set, from itself may be the result and may be null; without it the search begins
// after from, which must then exist.
const XmlElement* NextGroup(const XmlElement* from, bool first) {
    for (const XmlElement* n = first ? from : from->next_sibling(); n; n = n->next_sibling())
        if (n->type() == rapidxml::node_element && XmlNode::NameEquals(n, "Group")) return n;
    return nullptr;
}

void* HeapAlloc(IAllocPool* heap, size_t size) {
    return heap ? heap->Alloc(size, 16, 0, 0, kSite) : ::operator new(size, std::nothrow);
}

// The heap must be the one the memory was allocated with, null included, since null selects the
// global operator delete.
void HeapFree(IAllocPool* heap, void* p) {
    if (!p) return;
    if (heap)
        heap->Free(p, 0, 0, kSite);
    else
        ::operator delete(p);
}

}  // namespace

ABTesting::ABTesting() {
    // The map draws its nodes from this pool, so the pool is set up first.
    m_tPropertyNodes.Init(kMaxProperties, u32(HashMap<CValue>::kNodeSize));
    m_tProperties.Init(&m_tPropertyNodes, kPropertyBuckets);
    m_tRequest.tCompletion = DownloadCompletion(this, &ABTesting::OnDownloadComplete);
}

ABTesting::~ABTesting() {
    Shutdown();
    CScopedLock hold(m_tLock);
    FreeDocument();
    FreeText();
    m_tProperties.Destroy();
}

ABTesting* ABTesting::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<ABTesting*>(r->GetFeature(kKey)) : nullptr;
}

// The ready handler takes the feature lock under the event manager's: the
// subscription is made and dropped without the feature lock held.
void ABTesting::Initialise(IAllocPool* heap) {
    {
        CScopedLock hold(m_tLock);
        m_pHeap = heap;
    }
    if (!m_bSubscribed)
        m_bSubscribed = EventManager::Instance().Subscribe(kReady, EventDelegate(this, &ABTesting::OnCorventReady));
}

void ABTesting::Shutdown() {
    // Must come before the lock is taken: a ready handler running under the event manager's lock
    // could be waiting for the feature lock, and both threads would stall.
    if (m_bSubscribed) EventManager::Instance().Unsubscribe(kReady, EventDelegate(this, &ABTesting::OnCorventReady));
    m_bSubscribed = false;
    CScopedLock hold(m_tLock);
    // Neither the download nor a task may write here once the feature goes.
    if (m_tRequest.uState.load() == DOWNLOAD_LIVE)
        if (FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find()) queue->Cancel(&m_tRequest);
    if (m_pTask) m_pTask->Cancel();
    m_pTask.Reset();
}

// Characters count as signed, so bytes above 127 subtract. "A" gives 5381 * 33 + 65 = 177638; a
// null or empty name gives 5381. Properties are keyed by this number alone, never by the text.
u32 ABTesting::HashPropertyName(const char* name) {
    u32 hash = 5381;
    for (const char* p = name; p && *p; ++p) hash = hash * 33 + u32(i32(static_cast<signed char>(*p)));
    return hash;
}

CFixedString<64> ABTesting::GroupFileName() {
    CFixedString<64> name;
    name.Format(kFileNameFormat, kFileNumber);
    return name;
}

// Ids and shares are appended together, so index i means the same group in both arrays. A group
// without a readable Id is skipped along with its ratio. Ratios 1 and 3 become shares 0.25 and
// 0.75.
void ABTesting::ReadGroups(const XmlElement* root, u64* ids, u32& idCount, f32* shares, u32& shareCount) {
    idCount = 0;
    shareCount = 0;
    f32 sum = 0.0f;
    for (const XmlElement* g = root ? NextGroup(root->first_node(), true) : nullptr; g; g = NextGroup(g, false)) {
        u64 id = 0;
        if (!ReadGroupId(XmlNode::GetAttributeValue(g, "Id"), id)) continue;
        const f32 ratio = ReadRatio(XmlNode::GetAttributeValue(g, "Ratio"));
        if (idCount < kMaxGroups) ids[idCount++] = id;
        if (shareCount < kMaxGroups) shares[shareCount++] = ratio;
        // Groups past kMaxGroups still add to the sum, so the stored shares then total less than
        // 1.
        sum += ratio;
    }
    if (sum > 0.0f)
        for (u32 i = 0; i < shareCount; ++i) shares[i] /= sum;
}

// Searches the document rather than the id array; of groups with a duplicate Id, the first
// supplies the properties.
const XmlElement* ABTesting::FindGroup(const XmlElement* root, u64 id) {
    for (const XmlElement* g = root ? NextGroup(root->first_node(), true) : nullptr; g; g = NextGroup(g, false)) {
        u64 groupId = 0;
        if (ReadGroupId(XmlNode::GetAttributeValue(g, "Id"), groupId) && groupId == id) return g;
    }
    return nullptr;
}

bool ABTesting::StoreProperty(const char* name, const char* value, u32 length) {
    CValue text;
    text.Assign(value ? value : "", value ? length : 0);
    return m_tProperties.Insert(HashPropertyName(name), text);
}

void ABTesting::ApplyGroup(const XmlElement* group) {
    CScopedLock hold(m_tLock);
    // Cleared before the null test, so a run without a group also drops the properties of the run
    // before.
    m_tProperties.Clear();
    if (!group) return;
    if (const char* name = XmlNode::GetAttributeValue(group, "Name")) StoreProperty("Name", name, u32(std::strlen(name)));
    // Every child in document order; a text child has the empty name.
    for (const XmlElement* n = group->first_node(); n; n = n->next_sibling()) {
        StoreProperty(n->name(), n->value(), u32(n->value_size()));
    }
}

bool ABTesting::GetProperty(const CString& name, u32& status, CValue& value) const {
    return GetProperty(name.c_str(), status, value);
}

bool ABTesting::GetProperty(const char* name, u32& status, CValue& value) const {
    CScopedLock hold(m_tLock);
    // Set even when the property is missing, so a caller can tell a run in progress from a
    // finished one lacking that name; value stays untouched then.
    status = m_uStatus;
    const CValue* found = m_tProperties.FindValue(HashPropertyName(name));
    if (!found) return false;
    value = *found;
    return true;
}

u32 ABTesting::GetStatus() const {
    CScopedLock hold(m_tLock);
    return m_uStatus;
}

u32 ABTesting::GetState() const {
    CScopedLock hold(m_tLock);
    return m_uState;
}

u32 ABTesting::GetPropertyCount() const {
    CScopedLock hold(m_tLock);
    return m_tProperties.Count();
}

void ABTesting::SetState(u32 state) {
    CScopedLock hold(m_tLock);
    m_uState = state;
}

// Accepted in any state: a repeated event restarts the run from kStart. Properties of the earlier
// run stay readable until StepApply replaces them.
void ABTesting::OnCorventReady(u32, u32, u32, uptr) {
    CScopedLock hold(m_tLock);
    m_uStatus = kRunning;
    m_uState = kStart;
}

void ABTesting::OnDownloadComplete(u32 error, const SDownloadData& data, const u8*) {
    CScopedLock hold(m_tLock);
    FreeText();
    // The size limit leaves room for the terminator within 32 bits. An empty download passes here
    // and fails later, in parsing.
    if (error != 0 || data.uSize > 0xFFFFFFFEull || (data.uSize && !data.pData)) {
        m_uState = kApply;
        return;
    }
    const u32 length = u32(data.uSize);
    m_pText = static_cast<char*>(HeapAlloc(m_pHeap, size_t(length) + 1));
    if (!m_pText) {
        m_uState = kApply;
        return;
    }
    if (length) std::memcpy(m_pText, data.pData, length);
    // The parser finds the end of the text by this zero, not by a length.
    m_pText[length] = '\0';
    m_uTextLength = length;
    m_uState = kReadFile;
}

void ABTesting::FreeText() {
    HeapFree(m_pHeap, m_pText);
    m_pText = nullptr;
    m_uTextLength = 0;
}

void ABTesting::FreeDocument() {
    if (!m_pDocument) return;
    m_pDocument->~XmlDocument();
    HeapFree(m_pHeap, m_pDocument);
    m_pDocument = nullptr;
}

// A set m_tProfileSource takes precedence over the game's active user; without a game the handle
// is 0xFFFFFFFF.
u32 ABTesting::ActiveProfileHandle() const {
    if (m_tProfileSource) return m_tProfileSource();
    CGame* game = CGame::GetInstance();
    return game ? game->GetActiveUser().GetActiveUser() : 0xFFFFFFFFu;
}

// kWaitingForFile has no case: the run rests there until OnDownloadComplete moves the state on.
void ABTesting::Update(f32) {
    CScopedLock hold(m_tLock);
    switch (m_uState) {
        case kStart: StepStart(); break;
        case kReadFile: StepReadFile(); break;
        case kWaitingForMemberships: StepMemberships(); break;
        case kCountingMembers: StepCounting(); break;
        case kChoosing: StepChoosing(); break;
        case kApply: StepApply(); break;
        default: break;
    }
}

void ABTesting::StepStart() {
    // Otherwise a run that chooses nothing would look up the previous run's group in StepApply.
    m_bChosen = false;
    FreeDocument();
    FreeText();
    // A task of the run before would still write into this run's lists.
    if (m_pTask) m_pTask->Cancel();
    m_pTask.Reset();

    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    if (queue && m_tRequest.uState.load() == DOWNLOAD_LIVE) queue->Cancel(&m_tRequest);
    m_tRequest.tPath = GroupFileName().c_str();
    // Marked live before queueing and set to failed if refused, because a live state is what makes
    // Shutdown and the next start cancel the request.
    m_tRequest.uState = DOWNLOAD_LIVE;
    const bool requested = queue && queue->Enqueue(&m_tRequest);
    if (!requested) m_tRequest.uState = DOWNLOAD_FAILED;

    const u32 profile = ActiveProfileHandle();
    OnlineUserService* users = OnlineUserService::Find();
    m_tUserId.m_uId = users ? users->GetUserID(profile) : CCorventUserID::kNull;

    // Emptied before the task exists, since the task fills this list; without the service it stays
    // empty and the user counts as having no group.
    m_tMemberships.m_uCount = 0;
    if (UserGroup* groups = UserGroup::Find()) m_pTask = groups->CreateGetGroupsTask(m_tUserId, &m_tMemberships);
    // A file that cannot be asked for is a failed download.
    SetState(requested ? kWaitingForFile : kApply);
}

void ABTesting::StepReadFile() {
    m_uGroupCount = 0;
    m_uShareCount = 0;
    FreeDocument();
    void* memory = HeapAlloc(m_pHeap, sizeof(XmlDocument));
    if (memory) m_pDocument = new (memory) XmlDocument();
    const XmlElement* root = nullptr;
    if (m_pDocument && m_pText && ParseXmlFromMemory(*m_pDocument, m_pText, 0)) root = FirstElement(m_pDocument);
    if (!root) {
        FreeDocument();
        SetState(kApply);
        return;
    }
    ReadGroups(root, m_auGroups, m_uGroupCount, m_afShares, m_uShareCount);
    SetState(kWaitingForMemberships);
}

// The memberships form the outer loop, so the user's first listed membership wins over file order:
// memberships 7, 3 with file groups 3, 7 choose 7.
void ABTesting::StepMemberships() {
    if (m_pTask && !m_pTask->IsDone()) return;
    if (m_pTask) m_pTask->Wait();
    m_pTask.Reset();
    for (u32 m = 0; m < m_tMemberships.m_uCount; ++m) {
        for (u32 i = 0; i < m_uGroupCount; ++i) {
            if (m_auGroups[i] != m_tMemberships.m_auIds[m]) continue;
            m_uChosenGroup = m_auGroups[i];
            m_bChosen = true;
            SetState(kApply);
            return;
        }
    }
    m_uMemberCountCount = 0;
    SetState(kCountingMembers);
}

// Counts members one group at a time. m_uMemberCountCount is both the number of finished counts
// and the index of the next group, which keeps counts aligned with m_auGroups. A file without
// groups goes straight on to kChoosing.
void ABTesting::StepCounting() {
    if (m_pTask) {
        if (!m_pTask->IsDone()) return;
        m_pTask->Wait();
        if (m_uMemberCountCount < kMaxGroups) m_auMemberCounts[m_uMemberCountCount++] = m_uPendingCount;
        m_pTask.Reset();
    }
    if (m_uMemberCountCount >= m_uGroupCount) {
        SetState(kChoosing);
        return;
    }
    UserGroup* groups = UserGroup::Find();
    if (!groups) {
        // Without the service no count comes: the run ends unchosen.
        SetState(kApply);
        return;
    }
    // Zeroed first, so a task that writes nothing is recorded as no members.
    m_uPendingCount = 0;
    m_pTask = groups->CreateCountMembersTask(m_auGroups[m_uMemberCountCount], &m_uPendingCount);
}

// The score is how many members a group lacks against its share. Shares 0.25 and 0.75 with 10
// members each give 0.25 * 20 - 10 = -5 and 0.75 * 20 - 10 = 5, so the second is chosen. Ties keep
// the earlier group; with no members anywhere the scores are 0 and the first group wins.
void ABTesting::StepChoosing() {
    u64 sum = 0;
    for (u32 i = 0; i < m_uMemberCountCount; ++i) sum += m_auMemberCounts[i];
    const f32 total = f32(sum);
    f32 best = -1.0f;
    for (u32 i = 0; i < m_uGroupCount && i < m_uShareCount && i < m_uMemberCountCount; ++i) {
        const f32 score = m_afShares[i] * total - f32(m_auMemberCounts[i]);
        if (score > best) {
            best = score;
            m_uChosenGroup = m_auGroups[i];
            m_bChosen = true;
        }
    }
    // Joined without waiting: the answer changes nothing here.
    if (m_bChosen)
        if (UserGroup* groups = UserGroup::Find()) groups->CreateJoinTask(m_uChosenGroup, m_tUserId);
    SetState(kApply);
}

void ABTesting::StepApply() {
    const XmlElement* group = nullptr;
    if (m_pDocument && m_bChosen) group = FindGroup(FirstElement(m_pDocument), m_uChosenGroup);
    // The group's nodes belong to m_pDocument, so they are read before it is freed.
    ApplyGroup(group);
    FreeDocument();
    FreeText();
    // Done is also reported when no group was applied; the lock Update holds makes properties and
    // status change together for readers.
    m_uStatus = kDone;
    m_uState = kIdle;
}
