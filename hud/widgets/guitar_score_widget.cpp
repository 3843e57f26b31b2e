/*
 * Shows score, streak, multiplier and stars for one or two guitarists through three movie clips,
 * one for each layout. Bind() fetches the clips, then SetPlayers() picks the layout and binds the
 * members that layout needs. The update methods store each value in a player's block and call the
 * movie only when it changed, while SendUpdate() pushes a whole block after a switch or reset.
 * IsReady() recomputes the shared flag m_bReady, and much of the class does nothing while that
 * flag is false.
 */
#include "hud/widgets/guitar_score_widget.h"

#include "game/session/game_types.h"
#include "hud/hud_system.h"

#include <cstdio>
#include <cstring>

using FlashKit::Value;

namespace {
// Process-wide hook; while it is null the startup track counts as not set.
GuitarScoreHooks::StartupTrackQuery g_startupQuery = nullptr;
// ShowHUDOnLayout() and HidePlayerHUD() cast a layout value straight to a clip index, so the
// layout numbering must match these.
constexpr u32 kSingleClip = 0, kTwoClip = 1, kNoScoreClip = 2;
}  // namespace

void GuitarScoreHooks::SetStartupTrackQuery(StartupTrackQuery query) { g_startupQuery = query; }
bool GuitarScoreHooks::IsStartupTrackSet() { return g_startupQuery && g_startupQuery(); }

void GuitarScoreText::Format(i32 score, char (&out)[16]) {
    // The digits apart from the sign: the grouping rule would otherwise put
    // a separator right after the minus ("-,123").
    const i64 value = score;
    // Negating in 64 bits keeps the lowest i32 valid: -2147483648 becomes 2147483648, which does
    // not fit an i32.
    const u64 magnitude = u64(value < 0 ? -value : value);
    char digits[16];
    i32 n = std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(magnitude));
    // The largest magnitude has ten digits; with three separators and the terminator it takes 14
    // of the 16 characters, and a minus sign makes 15.
    char grouped[16];
    i32 w = 0;
    for (i32 i = 0; i < n; ++i) {
        // A separator goes in wherever the digits left are a multiple of three. For 1234567 that
        // is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        if (i > 0 && (n - i) % 3 == 0) grouped[w++] = ',';
        grouped[w++] = digits[i];
    }
    grouped[w] = 0;
    u32 o = 0;
    if (value < 0) out[o++] = '-';
    // The loop runs to w inclusive so that the terminator is copied too.
    for (i32 i = 0; i <= w && o < sizeof(out); ++i) out[o++] = grouped[i];
    out[sizeof(out) - 1] = 0;
}

// Changes the stored values only; the movie sees them once SendUpdate() is called. Segment -1
// stands for an empty streak, which matches a fill of 0.
void CGuitarScoreWidget::SBlock::ResetValues() {
    noteStreakSegment.SetInt(-1);
    multiplier.SetUInt(1);
    stars.SetInt(0);
    score.SetInt(0);
    streak.SetInt(0);
    sectionFlag.SetBoolean(false);
    rankingPosition.SetInt(0);
    noteStreakFill.SetNumber(0.0);
    multiplierFactor.SetNumber(0.0);
    colour = 0;
    multiplierResetPending = streakDroppedPending = shown = 0;
}

CGuitarScoreWidget::CGuitarScoreWidget() = default;

// Evaluated on each call, whereas m_iLayout keeps the choice made when SetPlayers() last ran.
bool CGuitarScoreWidget::IsNoScore() { return IsViredArozazGameType() && GuitarScoreHooks::IsStartupTrackSet(); }

void CGuitarScoreWidget::Attach(CHUDSystem& hud) {
    m_pRenderSlotView = hud.GetView(HUD_VIEW_RENDER_SLOT);
    m_pBaseView = hud.GetView(HUD_VIEW_GUITAR_DATA);
    m_pCustomGuitarView = hud.GetView(HUD_VIEW_CUSTOM_GUITAR);
    // Show() counts the assigned slots and RefreshRing() finds its players through m_slots, so
    // attaching comes before either.
    m_slots.Set(&hud.GetRenderSlots());
}

void CGuitarScoreWidget::Activate() {
    m_bRevealPending = false;
    m_bShowPending = false;
    Bind();
}

// Codes 0 and 1 go with blocks 0 and 1 on the two-player clip, and 2 with the single and no-score
// clips. SetPlayers() sends 3 to hide the two-player clip when it leaves that layout. There is no
// m_bReady test here, so a caller can reach a clip whose layout is not the current one.
void CGuitarScoreWidget::CallClip(u32 clip, const char* fn, i32 code) {
    const Value arg = Value::Int(code);
    HUDMovie::Call(m_aClips[clip], fn, &arg, 1);
}

void CGuitarScoreWidget::Bind() {
    for (u32 i = 0; i < 3; ++i) HUDMovie::GetVariable(&m_aClips[i], kClipPaths[i]);
    m_aBlocks[0].ResetValues();
    m_aBlocks[1].ResetValues();
    // ResetValues() zeroes the colour, so the colours have to be set after it.
    m_aBlocks[0].colour = kColourFirst;
    m_aBlocks[1].colour = kColourSecond;
    // Without a layout IsReady() is false, so the widget stays idle after each Bind() until
    // SetPlayers() chooses one.
    m_iLayout = kLayoutNone;
    m_iFirstPlayer = m_iSecondPlayer = -1;
    BindLayoutMembers();
    for (u32 i = 0; i < 3; ++i) HUDMovie::Call(m_aClips[i], "showHUDDY");
    // Every clip gets every code, so nothing stays visible from an earlier use, whichever layout
    // showed it.
    for (i32 code = 0; code <= 2; ++code)
        for (u32 i = 0; i < 3; ++i) CallClip(i, "hideHUD", code);
}

// The text field sits two levels below the player clip. If a step is missing, scoreText keeps its
// former value; IsReady() does not look at it.
void CGuitarScoreWidget::BindScoreText(SBlock& b) {
    if (!b.playerClip.IsObject()) return;
    Value scoreValue;
    if (b.playerClip.GetMember("m_scoreValue", &scoreValue) && scoreValue.IsObject())
        scoreValue.GetMember("myTextTF", &b.scoreText);
}

void CGuitarScoreWidget::BindSingleFrom(u32 clip) {
    SBlock& b = m_aBlocks[0];
    // Cleared first so that a failed lookup leaves null members, which IsReady() detects, and not
    // those of the clip bound before.
    b.playerClip.SetNull();
    b.ring.SetNull();
    if (m_aClips[clip].IsObject() && m_aClips[clip].GetMember("m_SinglePlayer", &b.playerClip) && b.playerClip.IsObject())
        b.playerClip.GetMember("m_Ring", &b.ring);
}

// The single and no-score layouts rebind block 0 only; the two-player layout rebinds both blocks,
// and having no layout clears both.
void CGuitarScoreWidget::BindLayoutMembers() {
    switch (m_iLayout) {
    case kLayoutSingle: BindSingleFrom(kSingleClip); break;
    case kLayoutNoScore: BindSingleFrom(kNoScoreClip); break;
    case kLayoutTwo: {
        const char* names[2] = {"m_P1Player", "m_P2Player"};
        for (u32 i = 0; i < 2; ++i) {
            SBlock& b = m_aBlocks[i];
            b.playerClip.SetNull();
            b.ring.SetNull();
            if (m_aClips[kTwoClip].IsObject() && m_aClips[kTwoClip].GetMember(names[i], &b.playerClip) &&
                b.playerClip.IsObject())
                b.playerClip.GetMember("m_Ring", &b.ring);
        }
        break;
    }
    default:
        for (SBlock& b : m_aBlocks) {
            b.playerClip.SetNull();
            b.ring.SetNull();
        }
        break;
    }
    // The call to IsReady() also refreshes m_bReady for the new layout. SetPlayers() depends on
    // that, because its later SendUpdate() calls test the flag.
    if (IsReady())
        for (SBlock& b : m_aBlocks) BindScoreText(b);
}

void CGuitarScoreWidget::BindTwoPlayerMembers() {
    if (!IsReady()) return;
    const char* names[2] = {"m_P1Player", "m_P2Player"};
    for (u32 i = 0; i < 2; ++i) {
        SBlock& b = m_aBlocks[i];
        if (m_aClips[kTwoClip].GetMember(names[i], &b.playerClip) && b.playerClip.IsObject())
            b.playerClip.GetMember("m_Ring", &b.ring);
    }
    // Both blocks are pushed whole, since the newly bound clips have not been sent the stored
    // values.
    SendUpdate(0);
    SendUpdate(1);
}

void CGuitarScoreWidget::Release() {
    for (Value& c : m_aClips) c.SetNull();
    for (SBlock& b : m_aBlocks) {
        b.playerClip.SetNull();
        b.ring.SetNull();
        b.scoreText.SetNull();
        b.ResetValues();
    }
    for (u32 i = 0; i < 2; ++i) {
        // Neither value matches a reset block (fill 0, multiplier 1), so the next RefreshRing()
        // that reaches the block sends its ring again.
        m_afLastRingFill[i] = -1.0f;
        m_auLastRingMultiplier[i] = 0;
    }
    m_bReady = false;
}

// All three clips must be set, whichever one the layout uses, because SetPlayers() can switch
// between them. The result is stored in m_bReady, so calling this has a side effect.
bool CGuitarScoreWidget::IsReady() {
    bool ready = m_iLayout != kLayoutNone;
    for (const Value& c : m_aClips) ready = ready && c.IsSet();
    if (ready) {
        const SBlock& a = m_aBlocks[0];
        const SBlock& b = m_aBlocks[1];
        // The no-score layout needs its player clip but no ring, as RefreshRing() does nothing in
        // no-score play.
        if (m_iLayout == kLayoutSingle) ready = a.playerClip.IsSet() && a.ring.IsSet();
        else if (m_iLayout == kLayoutTwo) ready = a.playerClip.IsSet() && a.ring.IsSet() && b.playerClip.IsSet() && b.ring.IsSet();
        else ready = a.playerClip.IsSet();
    }
    m_bReady = ready;
    return ready;
}

void CGuitarScoreWidget::Reset() {
    // Hiding comes before the loop below, as ResetValues() clears the shown marks.
    if (m_bReady && IsOnScreen() && m_uShownSlotCount != 0) {
        HidePlayerHUD(m_iFirstPlayer);
        if (m_iSecondPlayer != -1) HidePlayerHUD(m_iSecondPlayer);
    }
    for (i32 i = 0; i < 2; ++i) {
        SBlock& b = m_aBlocks[i];
        // A bound clip hears of the reset even when the widget is not ready; SendUpdate() then
        // returns early.
        if (b.playerClip.IsSet()) HUDMovie::Call(b.playerClip, "onHUDReset");
        b.ResetValues();
        SendUpdate(i);
    }
}

// A missing player container or an empty slot counts as not awake.
bool CGuitarScoreWidget::PlayerAwake(u32 containerSlot) const {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* p = players ? players->GetPlayerAtIndex(i32(containerSlot)) : nullptr;
    return p && p->IsActivated() && !p->IsAsleep();
}

void CGuitarScoreWidget::Show(bool immediate) {
    if (!m_bReady) return;
    const u32 count = m_slots.CountAssigned();
    if (count == 0) return;
    m_uShownSlotCount = count;
    // ShowPlayers() returns at once while the widget is off screen, so this call serves a widget
    // already on screen whose players changed. The fade below is for the other case.
    ShowPlayers();
    if (IsOnScreen()) return;
    FadeIn(immediate);
}

void CGuitarScoreWidget::ShowPlayers() {
    if (!m_bReady || !IsOnScreen() || m_uShownSlotCount == 0) return;
    CGamePlayers* players = CGamePlayers::Get();
    const i32 stored[2] = {m_iFirstPlayer, m_iSecondPlayer};
    for (u32 k = 0; k < 2; ++k) {
        if (k == 1 && m_iSecondPlayer == -1) break;
        // k is a position in the player container and index the stored player number. They can
        // differ, so each is tested for sleep by itself.
        if (!PlayerAwake(k)) continue;
        const i32 index = stored[k];
        if (players && players->IsPlayerAsleep(index)) continue;
        if (index == 1) {
            if (m_iLayout == kLayoutTwo) {
                CallClip(kTwoClip, "showHUD", 1);
                m_aBlocks[1].shown = 1;
            }
        } else if (index == 0) {
            if (m_iLayout == kLayoutTwo) {
                CallClip(kTwoClip, "showHUD", 0);
                m_aBlocks[0].shown = 1;
            } else if (m_iLayout == kLayoutSingle || m_iLayout == kLayoutNoScore) {
                // Code 2 addresses the lone player's HUD; ShowHUDOnLayout() marks block 0 as shown
                // for it.
                ShowHUDOnLayout(2, m_iLayout);
            }
        }
    }
}

void CGuitarScoreWidget::Hide(bool) {
    if (!m_bReady) return;
    if (IsOnScreen() && m_uShownSlotCount != 0) {
        HidePlayerHUD(m_iFirstPlayer);
        if (m_iSecondPlayer != -1) HidePlayerHUD(m_iSecondPlayer);
    }
    // Zeroed only after the test above has used it. ShowPlayers() then does nothing until Show()
    // has counted the slots again.
    m_uShownSlotCount = 0;
    HideAtOnce();
}

void CGuitarScoreWidget::ShowHUDOnLayout(i32 hudCode, i32 layout) {
    // The layout serves as an index into the three clips, so any other value is turned away here.
    if (layout < 0 || layout > 2) return;
    CallClip(u32(layout), "showHUD", hudCode);
    if (layout == kLayoutSingle) {
        // Block 0 appears on both the single and the two-player clip, so its side of the latter is
        // hidden to avoid showing it twice.
        CallClip(kTwoClip, "hideHUD", 0);
        m_aBlocks[0].shown = 0;
    }
    // Codes 0 and 2 both belong to block 0. For code 2 on the single layout its mark goes to 0
    // above and back to 1 here, so this must come last.
    if (hudCode == 1) m_aBlocks[1].shown = 1;
    else m_aBlocks[0].shown = 1;
}

// Player numbers other than 0 and 1, such as -1 for no player, have no effect.
void CGuitarScoreWidget::HidePlayerHUD(i32 player) {
    if (player == 1) {
        if (m_iLayout == kLayoutTwo) {
            CallClip(kTwoClip, "hideHUD", 1);
            m_aBlocks[1].shown = 0;
        }
    } else if (player == 0) {
        if (m_iLayout == kLayoutSingle || m_iLayout == kLayoutNoScore) CallClip(u32(m_iLayout), "hideHUD", 2);
        else if (m_iLayout == kLayoutTwo) CallClip(kTwoClip, "hideHUD", 0);
        m_aBlocks[0].shown = 0;
    }
}

void CGuitarScoreWidget::SetPlayers(i32 firstPlayer, i32 secondPlayer, bool showNow) {
    m_iFirstPlayer = firstPlayer;
    m_iSecondPlayer = secondPlayer;
    // Kept because the clip of the layout being left must still be hidden after m_iLayout has
    // changed.
    const i32 oldLayout = m_iLayout;
    const bool noScore = IsNoScore();
    // A layout needs player 0 in first place: (0, -1) gives single or no-score, (0, 1) gives
    // two-player, and (1, -1) gives none. A second player takes precedence over no-score play.
    if (firstPlayer != 0) m_iLayout = kLayoutNone;
    else if (secondPlayer != -1) m_iLayout = kLayoutTwo;
    else if (noScore) m_iLayout = kLayoutNoScore;
    else m_iLayout = kLayoutSingle;
    BindLayoutMembers();
    const i32 layout = m_iLayout;
    // In this game type a layout change carries visibility over from the old clip to the new one,
    // and sleeping players are not brought up. The branch returns on its own and does not reach
    // the unconditional showing below.
    if (IsQBTVGameType()) {
        if (showNow) {
            if (layout == kLayoutTwo) {
                SendUpdate(0);
                SendUpdate(1);
                if (oldLayout == kLayoutSingle) {
                    BindTwoPlayerMembers();
                    CallClip(kSingleClip, "hideHUD", 2);
                    // The mark still holds the state from the single layout, so a first player who
                    // was hidden there stays hidden on the two-player clip.
                    if (m_aBlocks[0].shown) {
                        ShowHUDOnLayout(0, kLayoutTwo);
                    } else {
                        CallClip(kTwoClip, "hideHUD", 0);
                        m_aBlocks[0].shown = 0;
                    }
                    // The joining player's side appears only if that player is awake.
                    if (PlayerAwake(1)) ShowHUDOnLayout(1, kLayoutTwo);
                }
            } else if (layout == kLayoutSingle) {
                SendUpdate(0);
                if (PlayerAwake(0)) ShowHUDOnLayout(2, kLayoutSingle);
            }
            Show(true);
        } else if (layout == kLayoutNone) {
            if (oldLayout == kLayoutSingle || oldLayout == kLayoutNoScore) CallClip(u32(oldLayout), "hideHUD", 2);
            else if (oldLayout == kLayoutTwo) CallClip(kTwoClip, "hideHUD", 3);
            m_aBlocks[0].shown = 0;
        } else if ((layout == kLayoutSingle || layout == kLayoutNoScore) && oldLayout == kLayoutTwo) {
            if (m_bReady) {
                BindSingleFrom(kSingleClip);
                SendUpdate(0);
            }
            CallClip(kTwoClip, "hideHUD", 3);
            // The same carry-over in the other direction: the remaining player is shown on the new
            // clip only if block 0 was visible on the two-player one.
            if (m_aBlocks[0].shown) {
                ShowHUDOnLayout(2, layout);
            } else {
                CallClip(u32(layout), "hideHUD", 2);
                m_aBlocks[0].shown = 0;
            }
        }
        return;
    }
    if (layout == kLayoutSingle || layout == kLayoutNoScore) {
        if (noScore) {
            BindSingleFrom(kNoScoreClip);
            // The no-score clip has its own update function with a shorter argument list.
            SendNoScoreUpdate(0);
        } else {
            BindSingleFrom(kSingleClip);
            SendUpdate(0);
        }
        ShowHUDOnLayout(2, layout);
    } else if (layout == kLayoutTwo) {
        // Values go to the clip before its two sides are shown, so they do not appear with old
        // contents.
        BindTwoPlayerMembers();
        ShowHUDOnLayout(0, kLayoutTwo);
        ShowHUDOnLayout(1, kLayoutTwo);
    }
    if (showNow) Show(true);
}

bool CGuitarScoreWidget::UpdateNoteStreak(i32 segment, u32 limit, i32 block) {
    if (!ValidBlock(block) || !m_bReady || m_iLayout == kLayoutNoScore) return false;
    SBlock& b = m_aBlocks[block];
    // An unchanged segment ends the call even if the limit differs, so the fill is recomputed only
    // when the segment moves.
    if (b.noteStreakSegment == Value::Int(segment)) return false;
    b.noteStreakSegment.SetInt(segment);
    // Segments count from 0, with -1 for none: segment 4 of 10 gives 5 / 10 = 0.5, and -1 gives 0.
    // A limit of 0 is read as 10, which avoids a division by zero. The fill is only stored here;
    // RefreshRing() sends it.
    const f32 fill = f32(segment + 1) / f32(limit == 0 ? 10u : limit);
    b.noteStreakFill.SetNumber(f64(fill));
    const Value arg = Value::Int(segment);
    HUDMovie::Call(b.playerClip, "updateNoteStreak", &arg, 1);
    return true;
}

bool CGuitarScoreWidget::UpdateScore(i32 score, i32 block) {
    if (!ValidBlock(block) || !m_bReady || IsNoScore()) return false;
    SBlock& b = m_aBlocks[block];
    if (b.score == Value::Int(score)) return false;
    b.score.SetInt(score);
    char text[16];
    GuitarScoreText::Format(score, text);
    // Both writes are made before the results are combined, so a failed text write does not skip
    // the member. False can also mean an unchanged score, so it is not an error by itself.
    const bool a = b.scoreText.SetText(text);
    const bool c = b.playerClip.SetMember("m_currentScore", Value::Int(score));
    return a && c;
}

bool CGuitarScoreWidget::UpdateMultiplier(u32 multiplier, i32 block) {
    if (!ValidBlock(block) || !m_bReady || IsNoScore()) return false;
    SBlock& b = m_aBlocks[block];
    if (b.multiplier == Value::UInt(multiplier)) {
        // Pending marks are dropped when the multiplier did not move; otherwise a later rise would
        // play a stale reset or fail.
        b.multiplierResetPending = b.streakDroppedPending = 0;
        return false;
    }
    b.multiplier.SetUInt(multiplier);
    // A dropped streak takes precedence over a plain reset and clears both marks, so one of the
    // two calls is made, not both. Going from 4 to 1 after a drop calls failMultiplier alone.
    if (b.streakDroppedPending) {
        b.multiplierResetPending = b.streakDroppedPending = 0;
        HUDMovie::Call(b.playerClip, "failMultiplier");
    } else if (b.multiplierResetPending) {
        b.multiplierResetPending = 0;
        HUDMovie::Call(b.playerClip, "resetMultiplier");
    }
    // Multiplier 1 is the base state and gets no update call of its own.
    if (multiplier >= 2) {
        const Value arg = Value::UInt(multiplier);
        HUDMovie::Call(b.playerClip, "updateMultiplier", &arg, 1);
    }
    return true;
}

bool CGuitarScoreWidget::UpdateStreak(i32 streak, i32 block) {
    // There is no IsNoScore() test, unlike in UpdateScore(), because the no-score clip shows the
    // streak as well.
    if (!ValidBlock(block) || !m_bReady) return false;
    SBlock& b = m_aBlocks[block];
    if (b.streak == Value::Int(streak)) return false;
    b.streak.SetInt(streak);
    const Value args[2] = {Value::Int(streak), b.sectionFlag};
    HUDMovie::Call(b.playerClip, "updateStreak", args, 2);
    return true;
}

bool CGuitarScoreWidget::UpdateStars(i32 stars, i32 block) {
    if (!ValidBlock(block) || !m_bReady || IsNoScore()) return false;
    SBlock& b = m_aBlocks[block];
    if (b.stars == Value::Int(stars)) return false;
    b.stars.SetInt(stars);
    const Value arg = Value::Int(stars);
    HUDMovie::Call(b.playerClip, "updateStars", &arg, 1);
    return true;
}

// Sends what UpdateNoteStreak() and UpdateMultiplier() stored, and only when the caller says a
// refresh is due.
void CGuitarScoreWidget::RefreshRing(bool due) {
    if (!m_bReady || !due || IsNoScore()) return;
    const u32 slots = m_iLayout == kLayoutTwo && m_slots.GetEntryCount() >= 2 ? 2 : 1;
    for (u32 s = 0; s < slots; ++s) {
        CPlayer* player = m_slots.PlayerOfSlot(s);
        if (!player) continue;
        // The block follows the player's index, not the slot, so the ring matches the block the
        // other updates write to.
        const i32 block = player->GetPlayerIndex();
        if (!ValidBlock(block)) continue;
        SBlock& b = m_aBlocks[block];
        const f32 fill = f32(b.noteStreakFill.GetNumeric());
        const u32 multiplier = b.multiplier.GetUInt();
        // Exact comparison works here because both sides are f32 values taken from the same stored
        // number.
        if (fill == m_afLastRingFill[block] && multiplier == m_auLastRingMultiplier[block]) continue;
        m_afLastRingFill[block] = fill;
        m_auLastRingMultiplier[block] = multiplier;
        // The last argument turns true from a multiplier of 4 upwards.
        const Value args[3] = {Value(f64(fill)), Value::UInt(multiplier), Value(multiplier > 3)};
        HUDMovie::Call(b.ring, "update", args, 3);
    }
}

bool CGuitarScoreWidget::SendUpdate(i32 block) {
    if (!ValidBlock(block) || !m_bReady) return false;
    SBlock& b = m_aBlocks[block];
    if (!b.playerClip.IsSet()) return false;
    // The movie function takes its arguments by position, so this order must match it. All values
    // are sent, changed or not.
    const Value args[8] = {b.score,      b.stars, b.streak,          b.sectionFlag, b.multiplier, b.noteStreakSegment,
                           b.noteStreakFill, Value::UInt(b.colour)};
    return HUDMovie::Call(b.playerClip, "update", args, 8);
}

bool CGuitarScoreWidget::SendNoScoreUpdate(i32 block) {
    if (!ValidBlock(block) || !m_bReady) return false;
    SBlock& b = m_aBlocks[block];
    if (!b.playerClip.IsSet()) return false;
    // Score, stars, fill and colour are left out, compared with SendUpdate().
    const Value args[4] = {b.streak, b.sectionFlag, b.multiplier, b.noteStreakSegment};
    return HUDMovie::Call(b.playerClip, "updateNoScore", args, 4);
}
