#include "game/rules/zeruzevura_model.h"

#include "core/signal/mersenne_twister.h"
#include "game/config/score_config.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

u32 Bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
f32 Float(u32 u) {
    f32 f;
    std::memcpy(&f, &u, 4);
    return f;
}

class CPackWriter {
public:
    explicit CPackWriter(u8* out) : m_p(out) {}
    void Word(u32 v) {
        for (u32 i = 0; i < 4; ++i) *m_p++ = u8(v >> (8 * i));
    }
    void Real(f32 v) { Word(Bits(v)); }
    void Bytes(const u8* b, u32 n) {
        std::memcpy(m_p, b, n);
        m_p += n;
    }

private:
    u8* m_p;
};

class CPackReader {
public:
    explicit CPackReader(const u8* in) : m_p(in) {}
    u32 Word() {
        u32 v = 0;
        for (u32 i = 0; i < 4; ++i) v |= u32(*m_p++) << (8 * i);
        return v;
    }
    f32 Real() { return Float(Word()); }
    void Bytes(u8* b, u32 n) {
        std::memcpy(b, m_p, n);
        m_p += n;
    }

private:
    const u8* m_p;
};

SZeruzevuraSkillModel* NewModel(IAllocPool* heap) {
    void* p = heap ? heap->Alloc(sizeof(SZeruzevuraSkillModel), alignof(SZeruzevuraSkillModel), 0, 0, "SkillModel")
                   : ::operator new(sizeof(SZeruzevuraSkillModel), std::nothrow);
    return p ? new (p) SZeruzevuraSkillModel() : nullptr;
}

void DeleteModel(SZeruzevuraSkillModel* model, IAllocPool* heap) {
    if (!model) return;
    model->~SZeruzevuraSkillModel();
    if (heap)
        heap->Free(model, 0, 0, "SkillModel");
    else
        ::operator delete(model);
}

// Services a download: while it runs the status flag is set; a profile that
// arrives whole replaces the model, any other outcome leaves it as it was.
void PollTransfer(IZeruzevuraProfileStore* store, SZeruzevuraTransfer& t, SZeruzevuraSkillModel* model, u8& flag,
                  u32& status) {
    if (!store || !t.m_bPending) return;
    std::string bytes;
    const u32 r = store->Poll(t.m_uHandle, bytes);
    if (r == IZeruzevuraProfileStore::kPending) return;
    t.m_bPending = false;
    flag = 0;
    bool ok = r == IZeruzevuraProfileStore::kDone;
    if (ok && model) ok = model->Unpack(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    status = ok ? 0u : 1u;
}

void StartTransfer(IZeruzevuraProfileStore* store, SZeruzevuraTransfer& t, const char* name, u64 user, u8& flag,
                   u32& status) {
    if (!store || t.m_bPending) return;
    const u32 handle = store->StartDownload(ZeruzevuraModel::ProfilePath(name, user, false).c_str());
    if (!handle) {
        status = 1;
        return;
    }
    t.m_uHandle = handle;
    t.m_bPending = true;
    flag = 1;
}

}  // namespace

namespace ZeruzevuraModel {
f32 UnitFromWord(u32 word) {
    const f32 v = f32(word) * (1.0f / 4294967296.0f);
    return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
}

CFixedString<512> ProfilePath(const char* name, u64 userId, bool publicUpload) {
    CFixedString<512> path;
    path.Format("/UserStorage/%sZeruzevuraProfile?userid=%llu%s", name ? name : "", (unsigned long long)userId,
                publicUpload ? "&visibility=public" : "");
    return path;
}
}  // namespace ZeruzevuraModel

// ------------------------------------------------------------------- model

void SZeruzevuraSkillModel::Reset(u32 seed) {
    m_uVersion = kVersion;
    m_uWord = 0;
    const u32 parameters[kParameters] = {Bits(10.0f), Bits(100.0f), Bits(2.0f), Bits(2.0f), 0u,
                                         Bits(10.0f), Bits(4.0f)};
    std::memcpy(m_auParameters, parameters, sizeof m_auParameters);
    const CStreakConfig& streak = *StreakConfig::Create();
    m_uStreakPerMultiplierLevel = streak.StreakPerMultiplierLevel;
    m_uMaxMultiplier = streak.MaxMultiplier;
    m_fFactor = 2.0f;
    m_uFlag = 1;
    m_uHighwayId = ZeruzevuraModel::kDefaultHighwayId;
    m_uPlayerCardId = ZeruzevuraModel::kDefaultPlayerCardId;
    for (u32& one : m_auOnes) one = 1;
    std::memset(m_abFirst, 0, sizeof m_abFirst);
    MersenneTwister generator(seed);
    for (f32& v : m_afRandom) v = ZeruzevuraModel::UnitFromWord(generator.Next());
    for (f32& v : m_afTable) v = 0.5f;
    m_fRate = 0.01f;
    for (f32& v : m_afFive) v = 1.0f;
    m_iLast = -1;
    std::memset(m_abLast, 0, sizeof m_abLast);
}

void SZeruzevuraSkillModel::Pack(u8* out) const {
    CPackWriter w(out);
    w.Word(m_uVersion);
    w.Word(m_uWord);
    for (u32 v : m_auParameters) w.Word(v);
    w.Word(m_uStreakPerMultiplierLevel);
    w.Word(m_uMaxMultiplier);
    w.Real(m_fFactor);
    w.Word(m_uFlag);
    w.Word(m_uHighwayId);
    w.Word(m_uPlayerCardId);
    for (u32 v : m_auOnes) w.Word(v);
    w.Bytes(m_abFirst, kFirstBlock);
    for (f32 v : m_afRandom) w.Real(v);
    w.Real(m_fRate);
    for (f32 v : m_afTable) w.Real(v);
    for (f32 v : m_afFive) w.Real(v);
    w.Word(u32(m_iLast));
    w.Bytes(m_abLast, kLastBlock);
}

std::string SZeruzevuraSkillModel::Pack() const {
    std::string out(kPackedSize, '\0');
    Pack(reinterpret_cast<u8*>(out.data()));
    return out;
}

bool SZeruzevuraSkillModel::Unpack(const u8* data, u32 size) {
    if (!data || size != kPackedSize) return false;
    CPackReader r(data);
    m_uVersion = r.Word();
    m_uWord = r.Word();
    for (u32& v : m_auParameters) v = r.Word();
    m_uStreakPerMultiplierLevel = r.Word();
    m_uMaxMultiplier = r.Word();
    m_fFactor = r.Real();
    m_uFlag = r.Word();
    m_uHighwayId = r.Word();
    m_uPlayerCardId = r.Word();
    for (u32& v : m_auOnes) v = r.Word();
    r.Bytes(m_abFirst, kFirstBlock);
    for (f32& v : m_afRandom) v = r.Real();
    m_fRate = r.Real();
    for (f32& v : m_afTable) v = r.Real();
    for (f32& v : m_afFive) v = r.Real();
    m_iLast = i32(r.Word());
    r.Bytes(m_abLast, kLastBlock);
    return true;
}

// ----------------------------------------------------------- profile holder

CZeruzevuraModelHolder::CZeruzevuraModelHolder(IZeruzevuraModelOwner* owner, u64 onlineUserId, bool touchScreen,
                                               IZeruzevuraProfileStore* store)
    : m_pOwner(owner), m_uOnlineUserId(onlineUserId), m_pStore(store) {
    m_profileName.Assign(touchScreen ? "Touch" : "");
}

CZeruzevuraModelHolder::~CZeruzevuraModelHolder() { DestroyModel(); }

void CZeruzevuraModelHolder::CreateModel(IAllocPool* heap) {
    DestroyModel();
    m_pModel = NewModel(heap);
    m_pHeap = heap;
    if (m_pModel) m_pModel->Reset(0);
    m_pSecondModel = m_pModel;
}

void CZeruzevuraModelHolder::DestroyModel() {
    DeleteModel(m_pModel, m_pHeap);
    m_pModel = m_pSecondModel = nullptr;
    m_pHeap = nullptr;
}

void CZeruzevuraModelHolder::Update() {
    if (m_pOwner && m_pModel) m_pOwner->StepModel(*m_pModel);
}

void CZeruzevuraModelHolder::DownloadProfile() {
    StartTransfer(m_pStore, m_download, m_profileName.c_str(), m_uOnlineUserId, m_bStatusFlag, m_uStatus);
}

void CZeruzevuraModelHolder::PollDownload() {
    PollTransfer(m_pStore, m_download, m_pModel, m_bStatusFlag, m_uStatus);
}

bool CZeruzevuraModelHolder::GetStatus(u32& value) const {
    value = m_uStatus;
    return m_bStatusFlag == 0;
}

bool CZeruzevuraModelHolder::IsModelValid() const { return m_pModel && m_pModel->IsValid(); }

void CZeruzevuraModelHolder::ResetModel(u32 seed) {
    if (m_pModel) m_pModel->Reset(seed);
}

// ----------------------------------------------------- performance recorder

CZeruzevuraPerformanceRecorder::CZeruzevuraPerformanceRecorder(i32 playerIndex, u32 first, u32 second,
                                                               const bool* suppressLearning,
                                                               IZeruzevuraTracker* tracker, u64 onlineUserId,
                                                               bool touchScreen, IZeruzevuraProfileStore* store)
    : m_iPlayerIndex(playerIndex), m_uFirst(first), m_uSecond(second), m_pSuppressLearning(suppressLearning),
      m_pTracker(tracker), m_uOnlineUserId(onlineUserId), m_pStore(store) {
    m_profileName.Assign(touchScreen ? "Touch" : "");
}

CZeruzevuraPerformanceRecorder::~CZeruzevuraPerformanceRecorder() { DestroyModel(); }

void CZeruzevuraPerformanceRecorder::CreateModel(IAllocPool* heap) {
    DestroyModel();
    m_pModel = NewModel(heap);
    m_pHeap = heap;
    if (!m_pModel) return;
    m_pModel->Reset(0);
    if (m_pTracker) m_pTracker->Attach(m_pModel);
}

void CZeruzevuraPerformanceRecorder::DestroyModel() {
    if (!m_pModel) return;
    if (m_pTracker) m_pTracker->Detach();
    DeleteModel(m_pModel, m_pHeap);
    m_pModel = nullptr;
    m_pHeap = nullptr;
}

void CZeruzevuraPerformanceRecorder::Update() {
    const CGameTimeRecord* time = CGameTimeRecord::Get();
    UpdateWithStep(time ? time->GetFrameStep() : 0.0f);
}

void CZeruzevuraPerformanceRecorder::UpdateWithStep(f32 step) {
    m_fPlayTime += step;
    if (m_pTracker && m_pModel) m_pTracker->Step(*m_pModel);
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->GetPlayerAtIndex(m_iPlayerIndex) : nullptr;
    if (player) {
        const i32 d = player->GetDifficulty();
        if (d >= 0 && u32(d) < kDifficulties) m_afDifficultyTime[d] += step;
    }
    if (m_pTracker) m_pTracker->PostStep();
}

bool CZeruzevuraPerformanceRecorder::GetTrackerFlag() const { return m_pTracker && m_pTracker->GetFlag(); }

void CZeruzevuraPerformanceRecorder::Commit() {
    const bool suppressed = m_pSuppressLearning && *m_pSuppressLearning;
    if (m_fPlayTime > kLearningPlayTime && !suppressed && m_pTracker && m_pModel) {
        m_pTracker->LearnFirstPass(*m_pModel);
        m_pTracker->LearnSecondPass(*m_pModel);
    }
    if (m_pStore && m_pModel) {
        const CFixedString<512> path = ZeruzevuraModel::ProfilePath(m_profileName.c_str(), m_uOnlineUserId, true);
        if (m_pStore->Upload(path.c_str(), m_pModel->Pack())) ++m_uUploads;
    }
}

void CZeruzevuraPerformanceRecorder::DownloadProfile() {
    StartTransfer(m_pStore, m_download, m_profileName.c_str(), m_uOnlineUserId, m_bStatusFlag, m_uStatus);
}

void CZeruzevuraPerformanceRecorder::PollDownload() {
    PollTransfer(m_pStore, m_download, m_pModel, m_bStatusFlag, m_uStatus);
}

bool CZeruzevuraPerformanceRecorder::GetStatus(u32& value) const {
    value = m_uStatus;
    return m_bStatusFlag == 0;
}

bool CZeruzevuraPerformanceRecorder::IsModelValid() const { return m_pModel && m_pModel->IsValid(); }

void CZeruzevuraPerformanceRecorder::ResetModel(u32 seed) {
    if (m_pModel) m_pModel->Reset(seed);
}
