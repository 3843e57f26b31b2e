/*
 * A rival's play is rebuilt from a queue that network updates fill and chord queries drain.
 * OnRivalActivated chooses the user whose updates count, and OnUpdate stores a sample when that
 * user's hit value changes. ShouldHit first discards stale samples, then judges a chord from the
 * oldest one left, together with the gems and judgement time in m_guitar, which is filled by its
 * own event subscription. A new song, a new rival or the rival leaving empties the queue.
 */
#include "game/rules/rival_guitar_playback.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/players.h"

namespace {
constexpr u32 kChordHit = 5;

struct SHandlerRow {
    const char* name;
    void (CRivalGuitarPlayback::*handler)(u32, u32, u32, uptr);
};
}  // namespace

CRivalGuitarPlayback::CRivalGuitarPlayback(CPlayer* owner, const CChordStateTable* chordStates)
    : m_pOwner(owner), m_pChordStates(chordStates) {
    m_guitar.SetPublishName(CGuitarGameponent::kPublishName);
    Subscribe(true);
}

CRivalGuitarPlayback::~CRivalGuitarPlayback() { Subscribe(false); }

void CRivalGuitarPlayback::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // The flag lets the destructor call this on an object that never got subscribed: off is
    // already its state, so nothing is removed.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    using C = CRivalGuitarPlayback;
    const EventDelegate guitar(static_cast<CGameponent_Data*>(&m_guitar), &CGameponent_Data::Receive);
    // Handlers and names pair up by index, so both lists must keep the same order; the last pair
    // is handled apart so that the guitar data subscription comes before it.
    const EventDelegate handlers[] = {EventDelegate(this, &C::OnSongBegin), EventDelegate(this, &C::OnRivalActivated),
                                      EventDelegate(this, &C::OnUpdate), EventDelegate(this, &C::OnRivalLeft)};
    const char* const names[] = {"EVENT_SONG_BEGIN", "EVENT_RIVALS_PLAYER_ACTIVATED",
                                 "EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE", "EVENT_RIVALS_PLAYER_LEFT"};
    if (on) {
        for (u32 i = 0; i < 3; ++i) events.Subscribe(names[i], handlers[i]);
        events.Subscribe(CGuitarGameponent::kPublishName, guitar);
        events.Subscribe(names[3], handlers[3]);
    } else {
        events.Unsubscribe(names[3], handlers[3]);
        events.Unsubscribe(CGuitarGameponent::kPublishName, guitar);
        // Counting down with the test before the decrement visits 2, 1 and 0 and ends there,
        // although the index is unsigned.
        for (u32 i = 3; i-- > 0;) events.Unsubscribe(names[i], handlers[i]);
    }
    m_bSubscribed = on;
}

// The tracked user is kept, so a new song goes on with the same rival. The lowest possible time
// lets the next update through whatever its time stamp.
void CRivalGuitarPlayback::Reset() {
    m_uHead = 0;
    m_uCount = 0;
    m_current = SSample();
    m_iLastSection = 0;
    m_fLastTime = -FLT_MAX;
    m_uListedCount = 0;
    m_bHasData = 0;
}

const CRivalGuitarPlayback::SSample& CRivalGuitarPlayback::GetSample(u32 i) const {
    // An index past the count falls back to the oldest sample. With the head at 98, sample 3 is in
    // slot 101 % 100 = 1.
    return m_aSamples[(m_uHead + (i < m_uCount ? i : 0)) % kCapacity];
}

void CRivalGuitarPlayback::PopOldest() {
    if (!m_uCount) return;
    m_uHead = (m_uHead + 1) % kCapacity;
    --m_uCount;
}

void CRivalGuitarPlayback::Append(const SSample& s) {
    // A full store starts again rather than losing its oldest samples one by one.
    if (m_uCount == kCapacity) {
        m_uHead = 0;
        m_uCount = 0;
    }
    m_aSamples[(m_uHead + m_uCount) % kCapacity] = s;
    ++m_uCount;
}

void CRivalGuitarPlayback::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    if (PayloadAs<CEventDataSongBegin>(kind, payload)) Reset();
}

void CRivalGuitarPlayback::OnRivalActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    CPlayer* p = e->m_pPlayer;
    // The event may name the player by index alone.
    if (!p && CGamePlayers::Get()) p = CGamePlayers::Get()->GetPlayerAtIndex(e->m_iPlayerIndex);
    const u64 id = p ? p->CopyUserID() : 0;
    // Id 0 names nobody and becomes kNoUser, for which OnUpdate accepts nothing.
    m_uTrackedUser = id != 0 ? id : kNoUser;
    Reset();
}

void CRivalGuitarPlayback::OnRivalLeft(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRivalsPlayer>(kind, payload);
    if (e && e->m_tUserID.Get() == m_uTrackedUser) Reset();
}

// The update record as the relay fills it: hit value, first chord index,
// the difficulty played, the time, the last completed vanta section, the
// listed chords and the has-data flag.
void CRivalGuitarPlayback::OnUpdate(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, payload);
    if (!e) return;
    const SRemotePlayerUpdate& u = e->m_tUpdate;
    const f32 time = u.m_fF;
    // Time must strictly increase, so repeated and late updates are dropped.
    const bool accepted = time > m_fLastTime && m_pOwner && m_pOwner->IsActivated() &&
                          m_uTrackedUser != kNoUser && e->m_tUserID.Get() == m_uTrackedUser;
    if (accepted) {
        // With an empty store the comparison is against the sample last used, so a run of equal
        // hit values takes one entry. Starting from the default hit of 1, the values 1, 1, 0, 0, 1
        // store two samples: the first 0 and the last 1.
        const SSample& newest = m_uCount ? GetSample(m_uCount - 1) : m_current;
        if (u.m_iA != newest.hit) Append(SSample{u.m_iA, u.m_uB, u.m_iE, time});
        m_uListedCount = u.m_uListedCount < 6 ? u.m_uListedCount : 6;
        for (u32 i = 0; i < m_uListedCount; ++i) m_auListed[i] = u.m_auListed[i];
        m_iLastSection = i32(u.m_uG);
        m_fLastTime = time;
    }
    m_bHasData = u.m_uFlag2;
}

i32 CRivalGuitarPlayback::RoleIndex() const {
    const i32 r = m_pOwner ? m_pOwner->GetRoleIndex(kRoleGuitar) : -1;
    // Whatever is not 1, including the -1 for no owner, becomes 0, which keeps the index into
    // guitarists valid.
    return r == 1 ? 1 : 0;
}

const CGuitaristData* CRivalGuitarPlayback::Record() const { return &m_guitar.guitarists[RoleIndex()]; }

void CRivalGuitarPlayback::DropOldSamples() {
    const f32 t = Record()->m_fJudgementTime;
    const i32 d = m_pOwner ? m_pOwner->GetDifficulty() : -1;
    while (m_uCount) {
        const SSample& s = GetSample(0);
        // Only the front is tested, so one kept sample shields those behind it. At judgement time
        // 10 and difficulty 2, a sample from time 9 at difficulty 1 goes, while one from time 8 at
        // difficulty 2 stays.
        if (s.section == d || s.time > t) break;
        PopOldest();
    }
}

bool CRivalGuitarPlayback::InOpenVantaSection(const SChordRecord& chord) const {
    const CGuitaristData* r = Record();
    const SGemArray* gems = r->m_pGems;
    const SGemArray* sections = r->m_pGemStream ? &r->m_pGemStream->GetSections() : nullptr;
    const GemRecord* first = gems ? gems->Get(GemIndexTable::Lookup(chord, 0)) : nullptr;
    if (!first || !sections || !m_pOwner) return false;
    const u32 d = u32(m_pOwner->GetDifficulty());
    for (u32 i = 0; i < sections->m_uCount; ++i) {
        const GemRecord* s = sections->Get(i32(i));
        // The chord's first gem places it in a section of the player's difficulty. The start
        // belongs to the section and the end does not, so a gem on a shared border falls in the
        // later one.
        if (!s || GemTypes::DifficultyOf(*s) != d || first->m_fTime < s->m_fTime || first->m_fTime >= s->m_fEnd) continue;
        const f32 t = r->m_fJudgementTime;
        // The first matching section decides: it must not be the one the rival last completed, and
        // the judgement time must lie within the window, both ends included.
        return i32(s->m_uId) != m_iLastSection && r->m_afSectionWindow[0] <= t && t <= r->m_afSectionWindow[1];
    }
    return false;
}

bool CRivalGuitarPlayback::ShouldHit(u32 c, const SChordRecord& chord) {
    DropOldSamples();
    // This is a copy, so it outlives the pop below and goes on answering while the store is empty.
    if (m_uCount) m_current = GetSample(0);
    // The early returns from here on leave the store as it is; only an answer worked out at the
    // end uses up a sample.
    if (!m_bHasData) return false;
    if (InOpenVantaSection(chord)) return true;
    if (c < m_current.firstChord) return true;
    bool sustained = false;
    if (const SGemArray* gems = Record()->m_pGems)
        for (u32 i = 0; i < SChordRecord::kMaxGems; ++i) {
            const GemRecord* g = gems->Get(GemIndexTable::Lookup(chord, i));
            if (GemIndexTable::Lookup(chord, i) < 0) break;
            if (g && g->IsSustain()) sustained = true;
        }
    bool listed = false;
    for (u32 i = 0; i < m_uListedCount; ++i) listed |= m_auListed[i] == c;
    const bool chordDone = m_pChordStates && m_pChordStates->GetState(i32(c)) == kChordHit;
    // A hit sample still gives no when three things meet: the chord has a sustain, its state is
    // kChordHit and the rival's list names it. If one of them is missing, the hit stands.
    const bool answer = m_current.hit == 1 && (!sustained || !chordDone || !listed);
    PopOldest();
    return answer;
}
