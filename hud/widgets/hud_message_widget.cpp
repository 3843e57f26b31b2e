/*
 * Queues banners for two positions and plays them one at a time in each. Update hands the head
 * record to a movie clip and marks the position as not idle; OnCallback marks it idle again when
 * the movie reports completion, and Update does so itself after the timeout. The next banner
 * therefore starts from Update, never from the callback.
 */
#include "hud/widgets/hud_message_widget.h"

#include "core/log/log.h"
#include "game/session/game_types.h"

#include <cstring>

using FlashKit::Value;

CHUDMessageWidget::CHUDMessageWidget() { m_bListening = HUDMovieCallbacks::AddCallbackListener(this); }

CHUDMessageWidget::~CHUDMessageWidget() {
    // Removed only if the constructor's registration succeeded.
    if (m_bListening) HUDMovieCallbacks::RemoveCallbackListener(this);
    for (Value& c : m_aClips) c.SetUndefined();
}

void CHUDMessageWidget::Bind() {
    bool all = true;
    for (u32 i = 0; i < 3; ++i) {
        HUDMovie::GetVariable(&m_aClips[i], kClipPaths[i]);
        if (m_aClips[i].IsSet()) m_aClips[i].SetMember("m_iPlayerIndex", Value::Int(i == 2 ? 1 : 0));
        // The loop goes on past a missing clip, so the others are still bound, but the widget is
        // ready only with all three.
        all = all && m_aClips[i].IsSet();
    }
    m_bReady = all;
}

void CHUDMessageWidget::Release() {
    for (Value& c : m_aClips) c.SetUndefined();
    m_bReady = false;
}

void CHUDMessageWidget::Reset() {
    for (u32 q = 0; q < kPositions; ++q) {
        while (m_aQueues[q].count) RemoveHead(q);
        m_auIdle[q] = 1;
        m_afWaiting[q] = 0.0f;
    }
    RecomputeBusy();
    for (const Value& c : m_aClips)
        if (c.IsSet()) HUDMovie::Call(c, "Reset");
}

// The position argument alone picks the queue; the record's own renderPosition is not read. With
// 16 records waiting, a further one is refused and the queue stays as it was.
bool CHUDMessageWidget::Append(u32 position, const SQueuedPopup& record) {
    if (position >= kPositions) return false;
    SQueue& q = m_aQueues[position];
    if (q.count >= kQueueCapacity) return false;
    q.records[q.count++] = record;
    return true;
}

void CHUDMessageWidget::RemoveHead(u32 q) {
    SQueue& queue = m_aQueues[q];
    if (!queue.count) return;
    // Shifts the rest down so the head is always record 0: A, B, C becomes B, C with a count of 2.
    for (u32 i = 1; i < queue.count; ++i) queue.records[i - 1] = queue.records[i];
    --queue.count;
}

void CHUDMessageWidget::RecomputeBusy() {
    m_uBusy = (m_aQueues[0].count || !m_auIdle[0] || m_aQueues[1].count || !m_auIdle[1]) ? 1 : 0;
}

void CHUDMessageWidget::Update(f32 timeStep) {
    if (!m_bReady) return;
    for (u32 q = 0; q < kPositions; ++q) {
        if (!m_auIdle[q]) {
            // The movie may never report a banner it dropped: give it up.
            m_afWaiting[q] += timeStep;
            if (m_afWaiting[q] < kCompletionTimeout) continue;
            ::Log::Print(1, "HUD", "Popup banner of position %u never reported its completion; going on\n", q);
            ++m_uTimedOut;
            m_auIdle[q] = 1;
            // Needed when the queue is empty: the loop then moves on without touching the busy
            // flag, which would stay set.
            RecomputeBusy();
        }
        if (!m_aQueues[q].count) continue;
        // Copied, so the texts passed to the movie do not depend on queue slots that RemoveHead
        // overwrites.
        const SQueuedPopup record = m_aQueues[q].records[0];
        const Value args[4] = {Value::Int(i32(record.kind)), Value(record.firstText), Value(record.secondText),
                               Value(IsQBTVGameType())};
        // In mode 1 both positions share clip 0; otherwise position 0 uses clip 1 and position 1
        // uses clip 2.
        const Value& clip = m_iDisplayMode == 1 ? m_aClips[0] : m_aClips[1 + q];
        HUDMovie::Call(clip, "TriggerBanner", args, 4);
        RemoveHead(q);
        m_auIdle[q] = 0;
        m_afWaiting[q] = 0.0f;
        m_uBusy = 1;
    }
}

void CHUDMessageWidget::OnCallback(FlashKit::Movie*, const char* name, const Value* args, u32 count) {
    if (!name || std::strcmp(name, "PopupComplete") != 0 || !args || count == 0) return;
    // The movie's number may be anything (NaN, huge): only 0 and 1 name a
    // position, so it is compared before any cast.
    const f64 position = args[0].GetNumeric();
    if (position != 0.0 && position != 1.0) return;
    const i32 q = i32(position);
    m_auIdle[q] = 1;
    m_afWaiting[q] = 0.0f;
    RecomputeBusy();
}

void CHUDMessageWidget::SetPlayerCount(i32 mode) {
    m_iDisplayMode = mode;
    auto call = [](const Value& c, bool show) {
        if (c.IsSet()) HUDMovie::Call(c, show ? "showMessage" : "hideMessage");
    };
    if (mode == 1) {
        call(m_aClips[0], true);
        call(m_aClips[1], false);
        call(m_aClips[2], false);
    } else {
        // Modes other than 1 and 2, such as 0, hide all three clips.
        call(m_aClips[0], false);
        call(m_aClips[1], mode == 2);
        call(m_aClips[2], mode == 2);
    }
}
