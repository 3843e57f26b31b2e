/*
 * Builds, resets and serialises a player's skill model, and holds one together with the download
 * that can replace it. CreateModel allocates a model and resets it; Update then hands it to the
 * owner for stepping. DownloadProfile starts a transfer and PollDownload must be called repeatedly
 * until it ends, when the received bytes go through Unpack into the held model. Both share one
 * transfer record, a busy flag and a status value, which GetStatus reports. Pack and Unpack must
 * walk the fields in the same order.
 */
#include "game/rules/zeruzevura_model.h"

#include "core/signal/mersenne_twister.h"
#include "game/config/score_config.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Copies the bit pattern with memcpy because reading a float through a u32 pointer would break the
// aliasing rules; 1.0f gives 0x3F800000.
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
        // Shifting out the low byte first fixes the layout whatever the host byte order: 11 is
        // stored as 0B 00 00 00. Nothing is bounds-checked, so the caller supplies the full
        // buffer.
        for (u32 i = 0; i < 4; ++i) *m_p++ = u8(v >> (8 * i));
    }
    void Real(f32 v) { Word(Bits(v)); }

private:
    u8* m_p;
};

class CPackReader {
public:
    explicit CPackReader(const u8* in) : m_p(in) {}
    u32 Word() {
        u32 v = 0;
        // The cast to u32 comes before the shift, as a promoted byte of 0x80 or more shifted by 24
        // would reach the sign bit of an int.
        for (u32 i = 0; i < 4; ++i) v |= u32(*m_p++) << (8 * i);
        return v;
    }
    f32 Real() { return Float(Word()); }

private:
    const u8* m_p;
};

// Returns null when allocation fails. The new model has version 0, so IsValid is false until Reset
// or Unpack fills it.
SZeruzevuraSkillModel* NewModel(IAllocPool* heap) {
    void* p = heap ? heap->Alloc(sizeof(SZeruzevuraSkillModel), alignof(SZeruzevuraSkillModel), 0, 0, "SkillModel")
                   : ::operator new(sizeof(SZeruzevuraSkillModel), std::nothrow);
    return p ? new (p) SZeruzevuraSkillModel() : nullptr;
}

// The heap must be the one given to NewModel, null included, since it selects the matching way to
// free.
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
    // Cleared for success and failure alike, so a new download can start afterwards.
    t.m_bPending = false;
    flag = 0;
    bool ok = r == IZeruzevuraProfileStore::kDone;
    // Without a model the bytes are dropped and a finished transfer still counts as a success.
    if (ok && model) ok = model->Unpack(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    status = ok ? 0u : 1u;
}

void StartTransfer(IZeruzevuraProfileStore* store, SZeruzevuraTransfer& t, const char* name, u64 user, u8& flag,
                   u32& status) {
    // A request during a running transfer is ignored, which keeps its handle from being
    // overwritten.
    if (!store || t.m_bPending) return;
    const u32 handle = store->StartDownload(ZeruzevuraModel::ProfilePath(name, user, false).c_str());
    if (!handle) {
        // The flag stays clear here, so GetStatus reports the failed start at once.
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
    // Large words round up when converted: 0xFFFFFFFF becomes 2^32 and the product 1.0, which the
    // next line lowers to the float just below. 0x80000000 gives exactly 0.5.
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
    m_fWeight = 0.0f;
    m_fStreak = 10.0f;
    m_fScorePercent = 100.0f;
    m_fVantaActivations = 2.0f;
    m_fVantaMultiplier = 2.0f;
    m_fVantaStatistic = 0.0f;
    m_fVantaDelay = 10.0f;
    m_fVantaDuration = 4.0f;
    const CStreakConfig& streak = *StreakConfig::Create();
    m_uStreakPerMultiplierLevel = streak.StreakPerMultiplierLevel;
    m_uMaxMultiplier = streak.MaxMultiplier;
    m_fMultiplierSetting = 2.0f;
    m_uLevel = 1;
    m_uPlayerCardId = ZeruzevuraModel::kDefaultPlayerCardId;
    m_uHighwayId = ZeruzevuraModel::kDefaultHighwayId;
    for (u32& m : m_auModifiers) m = 1;
    for (f32& v : m_afSectionRates) v = 0.0f;
    // Clears all shares before the last is set below, because ResetModel can run this on a model
    // already in use.
    for (f32& v : m_afDifficultyShares) v = 0.0f;
    // The same seed reproduces the same 64 pattern rates; CreateModel uses seed 0.
    MersenneTwister generator(seed);
    for (f32& v : m_afPatternRates) v = ZeruzevuraModel::UnitFromWord(generator.Next());
    for (f32& v : m_afTransitionRates) v = 0.5f;
    // A fresh player counts as an Expert player.
    m_afDifficultyShares[kDifficulties - 1] = 0.01f;
    for (f32& v : m_afScorePerReference) v = 1.0f;
    m_iVantaPowerId = -1;
    m_auPlayerValues[0] = m_auPlayerValues[1] = 0;
}

// Writes exactly kPackedSize bytes: 19 words up to the modifiers, the five rate arrays, 3 words
// for the power id and player values, then the reserved words. A field added or moved here needs
// the same change in Unpack and kWords.
void SZeruzevuraSkillModel::Pack(u8* out) const {
    CPackWriter w(out);
    w.Word(m_uVersion);
    w.Real(m_fWeight);
    for (f32 v : {m_fStreak, m_fScorePercent, m_fVantaActivations, m_fVantaMultiplier, m_fVantaStatistic,
                  m_fVantaDelay, m_fVantaDuration})
        w.Real(v);
    w.Word(m_uStreakPerMultiplierLevel);
    w.Word(m_uMaxMultiplier);
    w.Real(m_fMultiplierSetting);
    w.Word(m_uLevel);
    w.Word(m_uPlayerCardId);
    w.Word(m_uHighwayId);
    for (u32 v : m_auModifiers) w.Word(v);
    for (f32 v : m_afSectionRates) w.Real(v);
    for (f32 v : m_afDifficultyShares) w.Real(v);
    for (f32 v : m_afPatternRates) w.Real(v);
    for (f32 v : m_afTransitionRates) w.Real(v);
    for (f32 v : m_afScorePerReference) w.Real(v);
    // An id of -1 travels as 0xFFFFFFFF and Unpack casts it back.
    w.Word(u32(m_iVantaPowerId));
    for (u32 v : m_auPlayerValues) w.Word(v);
    for (u32 i = 0; i < kReservedWords; ++i) w.Word(0);
}

std::string SZeruzevuraSkillModel::Pack() const {
    std::string out(kPackedSize, '\0');
    Pack(reinterpret_cast<u8*>(out.data()));
    return out;
}

bool SZeruzevuraSkillModel::Unpack(const u8* data, u32 size) {
    // Checked before the first write, so a rejected profile leaves no half-filled model. The
    // version is not compared here; IsValid does that on the stored value.
    if (!data || size != kPackedSize) return false;
    CPackReader r(data);
    m_uVersion = r.Word();
    m_fWeight = r.Real();
    for (f32* v : {&m_fStreak, &m_fScorePercent, &m_fVantaActivations, &m_fVantaMultiplier, &m_fVantaStatistic,
                   &m_fVantaDelay, &m_fVantaDuration})
        *v = r.Real();
    m_uStreakPerMultiplierLevel = r.Word();
    m_uMaxMultiplier = r.Word();
    m_fMultiplierSetting = r.Real();
    m_uLevel = r.Word();
    m_uPlayerCardId = r.Word();
    m_uHighwayId = r.Word();
    for (u32& v : m_auModifiers) v = r.Word();
    for (f32& v : m_afSectionRates) v = r.Real();
    for (f32& v : m_afDifficultyShares) v = r.Real();
    for (f32& v : m_afPatternRates) v = r.Real();
    for (f32& v : m_afTransitionRates) v = r.Real();
    for (f32& v : m_afScorePerReference) v = r.Real();
    m_iVantaPowerId = i32(r.Word());
    for (u32& v : m_auPlayerValues) v = r.Word();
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
    // Must run before m_pHeap changes, so that the old model goes back to the heap it came from.
    DestroyModel();
    m_pModel = NewModel(heap);
    m_pHeap = heap;
    if (m_pModel) m_pModel->Reset(0);
    // Both pointers name the same object; only m_pModel is deleted, and DestroyModel clears the
    // two together.
    m_pSecondModel = m_pModel;
}

// Harmless without a model, so it may be called repeatedly and again by the destructor.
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

// The value is written even during a transfer, when it still holds the previous outcome. Before
// any download the result is true with value 0; 1 stands for a failed start, a failed transfer or
// rejected bytes.
bool CZeruzevuraModelHolder::GetStatus(u32& value) const {
    value = m_uStatus;
    return m_bStatusFlag == 0;
}

bool CZeruzevuraModelHolder::IsModelValid() const { return m_pModel && m_pModel->IsValid(); }

void CZeruzevuraModelHolder::ResetModel(u32 seed) {
    if (m_pModel) m_pModel->Reset(seed);
}
