/*
 * Keeps a stack of menus per player and moves each through a state machine as Update is called. A
 * change of menu starts with a request, from an option, GoToMenu or Back, that leaves a record in
 * pending, or null for going back. The current menu, if there is one, plays its outro,
 * kEnterPending picks the next menu and enters it, and its intro leads to kIdle, where input is
 * read again. The system owns the menus while stacks only point at them, so a menu must live as
 * long as a stack shows it.
 */
#include "ui/menus/menu_system.h"

#include "core/type/field_descriptor.h"

namespace {

void DeclareSystemFields(FieldList& fields) {
    Fields::FixedArray(fields, "Menus", &CMenuSystem::menuFiles, &CMenuSystem::menuFileCount);
}

constexpr f32 kReplayFrame = 1.0f / 60.0f;


bool DialogPending(i32 player) { return MenuDialogs::HasQueuedDialog(player) || MenuDialogs::HasShownDialog(player); }

// The record a chain of redirects ends at, starting from r; each step asks
// the named menu for its redirect and continues with that menu's own record.
// store: the stack's pending reference follows each step.
SMenuReference* FollowRedirects(const CMenuSystem* system, SMenuReference* r, SMenuReference** store) {
    // A redirect loop ends after as many steps as there are menus.
    for (u32 steps = 0; r && steps <= CMenuSystem::kMaxMenus; ++steps) {
        CMenu* m = system ? system->FindMenu(r->name) : nullptr;
        if (!m) break;
        const SMenuReference redirect = m->GetRedirectTransition();
        if (redirect.name == MenuNames::kInvalid) break;
        SMenuReference* next = m->FindTransition(redirect.name);
        if (!next) break;
        r = next;
        if (store) *store = r;
    }
    return r;
}

// The steps a stack takes to show a menu it enters.
void EnterMenu(CMenu* next, CMenu* previous, i32 player) {
    // previous is null when nothing was shown before, and is next itself when a failed request
    // brings the same menu back; OnEnter and PlayIntro get either. The legend is cleared before it
    // is set up, so a menu entered again does not build on its old one.
    next->CreateRenderMember();
    next->PopulateOptions(player);
    next->ClearLegend();
    next->SetupLegend(player);
    next->ActivateHeaderAndLegend(player);
    next->OnEnter(previous, player);
    next->PlayIntro(previous, player);
    next->UpdateOptions(player);
}

}  // namespace

ENGINE_REGISTER_TYPE(CMenuSystem, nullptr, 0, &MakeInstance<CMenuSystem>, &DeclareSystemFields);

void CMenuInputSource::Poll(i32, IMenuRenderData*) {}

// ---------------------------------------------------------------- stack

CMenuStack::CMenuStack() : target(new SMenuReference()) {}

CMenuStack::~CMenuStack() {
    delete target;
    target = nullptr;
}

CMenu* CMenuStack::LowerMenu() const {
    if (closingLower) return closingLower;
    return current && current->overlay && depth ? entries[depth - 1] : nullptr;
}

// A null pending is what marks the way back: the outro and enter states then use the top entry.
// The entry is popped only in kEnterPending, so an overlay being left is still drawn over it. At
// depth 0 nothing closes, but a waiting request is dropped all the same.
void CMenuStack::GoBack(i32 code, i32 player) {
    pending = nullptr;
    if (depth == 0 || !current) return;
    CMenu* top = entries[depth - 1];
    state = kOutro;
    outroTimer = kOutroLimit;
    current->OnExit(top, player);
    current->PlayOutro(top, player);
    if (IMenuAudioData* audio = current->GetAudioData()) audio->OnNavigation(code);
}

bool CMenuStack::TakeInput(SMenuInput& record, i32 player) {
    if (!owner || port == kPortNone) return false;
    const SMenuInputSourceList& list = owner->inputSources;
    IMenuRenderData* data = current ? current->GetRenderData() : nullptr;
    const auto pollPort = [&](i32 p) {
        // Every source is polled before one is read, so a source late in the list is polled even
        // when an earlier one has input. The first source with a code wins; the others are left as
        // they are for a later call.
        for (u32 i = 0; i < list.count; ++i) list.sources[i]->Poll(p, data);
        for (u32 i = 0; i < list.count; ++i) {
            CMenuInputSource* s = list.sources[i];
            if (s->pending.code == SMenuInput::kNone) continue;
            record = s->pending;
            s->pending = SMenuInput{};
            return true;
        }
        return false;
    };
    (void)player;
    if (port == kPortAll) {
        for (i32 p = 0; p < 8; ++p)
            if (pollPort(p)) return true;
        return false;
    }
    return pollPort(port);
}

// Returns true when the input came from a pointer, which spares the stack its cooldown. Where a
// plain code fits, it replaces the pointer code, so UpdateIdle acts on one set of codes. current
// must not be null.
bool CMenuStack::Translate(SMenuInput& record, i32 player) {
    // Player 0 keeps plain codes while player 1 answers a dialog.
    if (player == 0 && DialogPending(1)) return false;
    switch (record.code) {
        case SMenuInput::kPointerNext:
            record.code = SMenuInput::kNext;
            return true;
        case SMenuInput::kPointer10:
            return true;
        case SMenuInput::kPointerPrevious:
            record.code = SMenuInput::kPrevious;
            return true;
        case SMenuInput::kPointerHighlight:
        case SMenuInput::kPointerSelect: {
            const bool select = record.code == SMenuInput::kPointerSelect;
            const CMenuOption* o = current->GetOption(record.option);
            if (o && o->IsSelectable()) {
                current->SetHighlightedOption(player, i32(record.option), !select);
                if (select) record.code = SMenuInput::kSelect;
            }
            return true;
        }
        default:
            return false;
    }
}

// Takes at most one input, then starts the transition the menu asks for, if any. A dialog or
// inputDisabled holds back both; a cooldown holds back only the input.
void CMenuStack::UpdateIdle(i32 player) {
    if (MenuDialogs::HasQueuedDialog(player)) return;
    if (MenuDialogs::HasShownDialog(player) || inputDisabled || !current) return;

    SMenuInput record;
    // The state is tested first, so input arriving during a cooldown is not taken from its source.
    if (state != kCooldown && TakeInput(record, player)) {
        const bool touch = Translate(record, player);
        if (owner->IsCodeEnabled(record.code)) {
            const u32 h = current->GetHighlight(player);
            if (current->GetOptionCount() != 0)
                if (CMenuOption* o = current->GetOption(h)) o->HandleInput(&record, player, touch);
            current->HandleInput(&record, player, touch);
            // The option and the menu get the record by pointer and may change its code, so it is
            // read and tested again.
            const u32 code = record.code;
            if (owner->IsCodeEnabled(code)) {
                const bool hasOptions = current->GetOptionCount() != 0;
                if (code == SMenuInput::kBack) {
                    GoBack(i32(code), player);
                } else if (code == SMenuInput::kSelectAndBack) {
                    if (hasOptions) current->OnOptionSelected(i32(current->GetHighlight(player)), player);
                    GoBack(i32(code), player);
                } else if (code == SMenuInput::kSelect) {
                    if (hasOptions) current->OnOptionSelected(i32(current->GetHighlight(player)), player);
                }
            }
        }
        // GoBack may have set kOutro by now, which the cooldown must not overwrite. A disabled
        // code starts the cooldown too.
        if (state == kIdle && !touch && !noCooldown) {
            cooldownTimer = kCooldownTime;
            state = kCooldown;
        }
    }

    if (pending || !current) return;
    const HashName t = current->GetPendingTransition(player);
    if (t == MenuNames::kInvalid) return;
    SMenuReference* record2 = current->FindTransition(t);
    // Cleared before the lookup result is used, so a name that leads nowhere is not tried again
    // each frame.
    current->SetPendingTransition(player, MenuNames::kInvalid);
    CMenu* next = record2 ? owner->FindMenu(record2->name) : nullptr;
    // A record that names no menu is dropped: kept pending it would block
    // every later transition of the stack.
    if (!next) return;
    pending = record2;
    // overlay makes Update and Render also handle the menu below, so it has to be set before next
    // becomes current.
    next->overlay = record2->type == SMenuReference::kSubMenu ? 1 : 0;
    current->OnExit(next, player);
    current->PlayOutro(next, player);
    state = kOutro;
    outroTimer = kOutroLimit;
}

void CMenuStack::Update(f32 dt, i32 player) {
    if (!IsMenuPlayer(player)) return;
    // UpdateAlways runs in every state, Update only in kIdle, so a menu's Update rests during
    // intros, outros and cooldowns.
    if (current) {
        if (current->overlay && depth) {
            CMenu* lower = entries[depth - 1];
            lower->UpdateAlways(dt, player);
            if (state == kIdle) lower->Update(dt, player);
        }
        current->UpdateAlways(dt, player);
        if (state == kIdle) current->Update(dt, player);
    }

    switch (state) {
        case kIntro:
            introTimer -= dt;
            if (!current) {
                state = kIdle;
            } else if (current->IsIntroFinished() || introTimer < 0.0f) {
                current->OnIntroComplete(nullptr, player);
                state = kIdle;
            }
            break;
        case kOutro: {
            outroTimer -= dt;
            if (current && !current->IsOutroFinished(player) && outroTimer >= 0.0f) break;
            CMenu* next = nullptr;
            if (!pending) {
                // Only looked at here, to tell OnOutroComplete what follows; kEnterPending pops it
                // on a later update.
                next = GetTopEntry();
            } else {
                // Asked so the menu's answer is the one seen when entering.
                FollowRedirects(owner, pending, nullptr);
                next = owner ? owner->FindMenu(pending->name) : nullptr;
            }
            if (current) current->OnOutroComplete(next, player);
            state = kEnterPending;
            break;
        }
        // With entries [A] and B current, a push record to C gives entries [A, B] and current C.
        // Going back then reads B from the top, lowers depth to 1 and leaves [A].
        case kEnterPending: {
            CMenu* previous = current;
            CMenu* next = nullptr;
            if (!pending) {
                next = GetTopEntry();
                if (depth) --depth;
            } else {
                SMenuReference* r = FollowRedirects(owner, pending, &pending);
                // Once kMaxEntries menus are stored, the menu being left is not remembered, and
                // going back later skips it.
                next = owner ? owner->FindMenu(r->name) : nullptr;
                // Only a menu that is entered leaves the previous one behind.
                if (next && r->push && previous && depth < kMaxEntries) entries[depth++] = previous;
                pending = nullptr;
            }
            // A name without a menu is not entered: the menu that was
            // current comes back rather than leaving the stack empty.
            if (!next) next = previous;
            if (!next) {
                current = nullptr;
                state = kClosed;
                break;
            }
            // State, timer and current are set, and pending cleared, before EnterMenu, so a
            // request the menu makes while it is entered is not overwritten.
            state = kIntro;
            introTimer = kIntroLimit;
            current = next;
            EnterMenu(next, previous, player);
            break;
        }
        case kCooldown:
            cooldownTimer -= dt;
            if (cooldownTimer < 0.0f) {
                state = kIdle;
                cooldownTimer = 0.0f;
            }
            UpdateIdle(player);
            break;
        case kIdle:
            UpdateIdle(player);
            break;
        case kClosing:
        case kSwitching: {
            outroTimer -= dt;
            CMenu* lower = LowerMenu();
            const bool lowerDone = !lower || lower->IsOutroFinished(player);
            const bool currentDone = !current || current->IsOutroFinished(player);
            if ((currentDone && lowerDone) || outroTimer < 0.0f) {
                if (lower) lower->OnOutroComplete(nullptr, player);
                if (current) current->OnOutroComplete(nullptr, player);
                current = nullptr;
                closingLower = nullptr;
                // current is null by now, so after a switch kEnterPending has no previous menu and
                // pushes nothing.
                state = state == kSwitching ? kEnterPending : kClosed;
            }
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- system

CMenuSystem::CMenuSystem() {
    for (CMenuStack& s : stacks) s.owner = this;
    EnableAllCodes();
}

CMenuSystem::~CMenuSystem() {
    // Close calls into the current menus, so it must run before they are deleted. Input sources
    // are only forgotten, since the system does not own them.
    CloseAll();
    for (u32 i = 0; i < menuCount; ++i) {
        delete menus[i];
        menus[i] = nullptr;
    }
    menuCount = 0;
    menuFileCount = 0;
    inputSources.count = 0;
}

void CMenuSystem::Update(f32 dt) {
    for (i32 p = 0; p < i32(kMenuPlayers); ++p) stacks[p].Update(dt, p);
}

void CMenuSystem::Render() {
    for (i32 p = 0; p < i32(kMenuPlayers); ++p) {
        CMenuStack& s = stacks[p];
        if (!s.current) continue;
        if (s.current->overlay && s.depth) s.entries[s.depth - 1]->Render(p);
        s.current->Render(p);
    }
}

void CMenuSystem::GoToMenu(const char* menuId, i32 player) { GoToMenu(HashName(menuId ? menuId : ""), player); }

// Jumps to a menu and forgets the way back. The name is not checked here: when no menu has it, the
// current one still plays its outro, kEnterPending then finds neither a next nor a previous menu,
// and the stack ends in kClosed.
void CMenuSystem::GoToMenu(HashName menuId, i32 player) {
    if (!IsMenuPlayer(player)) return;
    CMenuStack& s = stacks[player];
    s.target->name = menuId;
    s.target->push = 0;
    s.target->type = SMenuReference::kNormal;
    s.pending = s.target;
    CMenu* lower = s.current && s.current->overlay && s.depth ? s.entries[s.depth - 1] : nullptr;
    s.depth = 0;
    if (!s.current) {
        s.state = CMenuStack::kEnterPending;
        return;
    }
    if (lower) {
        lower->OnExit(nullptr, player);
        lower->PlayOutro(nullptr, player);
    }
    s.current->OnExit(nullptr, player);
    s.current->PlayOutro(nullptr, player);
    // The menu below the overlay closes with it though the entries are gone;
    // the outro gets its own full time, not what an earlier one left.
    s.closingLower = lower;
    s.outroTimer = CMenuStack::kOutroLimit;
    s.state = CMenuStack::kSwitching;
}

// Rebuilds the history as if the player had walked the path, a list ending in null. For A, B, C,
// the menus A and B are entered, left and stored at once, giving entries [A, B], and C is entered
// by the next Update. A path of one name stores nothing.
void CMenuSystem::GoToMenuPath(const char* const* path, i32 player) {
    if (!IsMenuPlayer(player) || !path || !path[0]) return;
    CMenuStack& s = stacks[player];
    s.depth = 0;
    u32 last = 0;
    for (u32 i = 1; path[i]; ++i) {
        last = i;
        CMenu* g = i >= 2 ? FindMenu(HashName(path[i - 2])) : nullptr;
        CMenu* p = FindMenu(HashName(path[i - 1]));
        CMenu* c = FindMenu(HashName(path[i]));
        if (!p) continue;
        p->SetPendingTransition(player, MenuNames::kInvalid);
        u32 k = 0;
        const u32 count = p->GetOptionCount();
        while (k < count && !(c && p->GetOption(k)->transition.name == c->idHash)) ++k;
        s.current = p;
        p->postEvents = 0;
        EnterMenu(p, g, player);
        // k equals count when no option leads to the next menu or that menu is unknown; then
        // nothing is highlighted or selected.
        if (k < count) {
            p->SetHighlightedOption(player, i32(k), false);
            p->OnOptionSelected(i32(k), player);
        }
        p->UpdateAlways(kReplayFrame, player);
        p->PlayOutro(c, player);
        p->OnOutroComplete(c, player);
        p->OnExit(c, player);
        p->postEvents = 1;
        if (s.depth < CMenuStack::kMaxEntries) s.entries[s.depth++] = p;
    }
    s.target->name = HashName(path[last]);
    // The last replayed menu is still current and already stored, so push 0 keeps it from being
    // stored twice.
    s.target->push = 0;
    s.target->type = SMenuReference::kNormal;
    s.pending = s.target;
    s.state = CMenuStack::kEnterPending;
}

// Goes straight to GoBack, so neither disabled codes nor inputDisabled nor a dialog stops it.
void CMenuSystem::Back(i32 player) {
    if (!IsMenuPlayer(player)) return;
    CMenuStack& s = stacks[player];
    if (!s.current) return;
    s.GoBack(SMenuInput::kBack, player);
}

void CMenuSystem::Close(i32 player) {
    if (!IsMenuPlayer(player)) return;
    CMenuStack& s = stacks[player];
    if (s.state == CMenuStack::kClosing || s.state == CMenuStack::kClosed) return;
    if (!s.current) {
        s.state = CMenuStack::kClosed;
        return;
    }
    if (s.current->overlay && s.depth) {
        CMenu* lower = s.entries[s.depth - 1];
        lower->OnExit(nullptr, player);
        lower->PlayOutro(nullptr, player);
    }
    // Dropped so that the menu does not start this transition when it is next shown.
    s.current->SetPendingTransition(player, MenuNames::kInvalid);
    s.current->OnExit(nullptr, player);
    s.current->PlayOutro(nullptr, player);
    s.state = CMenuStack::kClosing;
    s.outroTimer = CMenuStack::kOutroLimit;
}

void CMenuSystem::CloseAll() {
    for (i32 p = 0; p < i32(kMenuPlayers); ++p) Close(p);
}

// Only records the wish: UpdateIdle starts it once the stack is idle or in cooldown. The record
// belongs to the menu, so the push value written to it stays for later transitions through the
// same record.
void CMenuSystem::SetPendingTransition(const char* transitionName, bool pushFlag, i32 player) {
    if (!IsMenuPlayer(player) || !transitionName) return;
    CMenu* current = stacks[player].current;
    if (!current) return;
    const HashName name(transitionName);
    SMenuReference* record = current->FindTransition(name);
    if (!record) return;
    current->SetPendingTransition(player, name);
    record->push = pushFlag ? 1 : 0;
}

bool CMenuSystem::IsStackSettled(i32 player) const {
    if (!IsMenuPlayer(player)) return false;
    const u32 state = stacks[player].state;
    return state == CMenuStack::kIdle || state == CMenuStack::kCooldown || state == CMenuStack::kClosed;
}

void CMenuSystem::SetInputDisabled(bool disabled) {
    // This also holds back transitions, as UpdateIdle returns before it looks for one.
    for (CMenuStack& s : stacks) s.inputDisabled = disabled ? 1 : 0;
}

void CMenuSystem::EnableCode(i32 code) {
    if (code >= 0 && u32(code) < SMenuInput::kCodeCount) enabledCodes[code] = true;
}

void CMenuSystem::EnableAllCodes() {
    for (bool& b : enabledCodes) b = true;
}

void CMenuSystem::DisableAllCodes() {
    for (bool& b : enabledCodes) b = false;
}

// A source is held once, so it is not polled twice for the same port; when the list is full, a new
// one is ignored without notice.
void CMenuSystem::AddInputSource(SMenuInputSourceList& list, CMenuInputSource* source) {
    if (!source || list.count >= SMenuInputSourceList::kMax) return;
    for (u32 i = 0; i < list.count; ++i)
        if (list.sources[i] == source) return;
    list.sources[list.count++] = source;
}

void CMenuSystem::RemoveInputSource(SMenuInputSourceList& list, CMenuInputSource* source) {
    for (u32 i = 0; i < list.count; ++i) {
        if (list.sources[i] != source) continue;
        // The rest move down in order, because TakeInput prefers earlier sources: removing A from
        // A, B, C leaves B, C.
        for (u32 k = i + 1; k < list.count; ++k) list.sources[k - 1] = list.sources[k];
        list.sources[--list.count] = nullptr;
        return;
    }
}

// When two menus share an ID, the one added first is found.
CMenu* CMenuSystem::FindMenu(HashName name) const {
    for (u32 i = 0; i < menuCount; ++i)
        if (menus[i]->idHash == name) return menus[i];
    return nullptr;
}

// The system takes the menu over even when it is full and deletes it then, so after false the
// caller must not use the pointer.
bool CMenuSystem::AddMenu(CMenu* menu) {
    if (!menu) return false;
    if (menuCount >= kMaxMenus) {
        delete menu;
        return false;
    }
    menu->owner = this;
    menus[menuCount++] = menu;
    return true;
}
