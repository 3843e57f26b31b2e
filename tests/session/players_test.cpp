/*
 * Tests the three-slot player container and the players in it: slots, role lists, activation and
 * sleep, user bindings, guests, session calls and event payloads. A test fills slots through
 * AddPlayer or AddLocalPlayers, changes them through the container or the player, and reads the
 * result back through the look-ups. The fixture's services record bindings, guest names and calls,
 * and CEventLog records chosen events, so the order of effects is checked along with their
 * content. Several numbers describe one player and must be kept apart: its slot, its position in a
 * role list, its home user and its current user.
 */
#include "session_fixture.h"

#include "core/hash/hash_name.h"
#include "core/user/user_profile_registry.h"
#include "online/users/user_profile_registry.h"

#include <climits>
#include <string>

namespace {

using Players = SessionTest;

TEST_F(Players, AnEmptyContainerHasNothingToVisit) {
    EXPECT_EQ(players->First(), CGamePlayers::kEnd);
    // With no slot occupied the search answers 3, one past the last slot and not -1, so a caller
    // has to compare the result before using it as an index.
    EXPECT_EQ(players->FindFirstOccupiedSlot(), 3);
    EXPECT_EQ(players->GetPlayerCount(), 0u);
    EXPECT_EQ(players->CountActivatedPlayers(), 0u);
    EXPECT_EQ(players->CountSleepingPlayers(), 0u);
    for (u32 r = 0; r < kRoleCount; ++r) EXPECT_EQ(players->GetRoleCount(r), 0u);
    EXPECT_FALSE(players->HasPlayers());
}

TEST_F(Players, IterationWalksOccupiedSlotsOnly) {
    players->AddPlayer(0, kGuitar, 1);
    players->AddPlayer(2, kGuitar, 2);
    // Slots 0 and 2 are occupied and 1 is empty. Next(0) skips 1 and gives 2, and Next(2) gives
    // the end, 3. Both walks can start from outside: Next(-1) gives the first player and
    // Previous(3) the last.
    struct {
        i32 from;
        i32 next;
        i32 previous;
    } cases[] = {{0, 2, -1}, {1, 2, 0}, {2, 3, 0}, {3, 3, 2}, {-1, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(players->Next(c.from), c.next) << c.from;
        EXPECT_EQ(players->Previous(c.from), c.previous) << c.from;
    }
    EXPECT_EQ(players->First(), 0);
}

TEST_F(Players, LookUpsRefuseSlotsOutOfRange) {
    players->AddPlayer(0, kGuitar, 7);
    // Covers both neighbours of the valid range 0 to 2 and the extremes of the type, where
    // arithmetic on the index before the range check could overflow.
    for (i32 slot : {-1, 3, 4, 100, INT_MIN, INT_MAX}) {
        EXPECT_EQ(players->GetPlayerAtIndex(slot), nullptr) << slot;
        EXPECT_EQ(players->GetPlayerChecked(slot), nullptr) << slot;
        EXPECT_FALSE(players->IsSlotOccupied(slot)) << slot;
        EXPECT_EQ(players->GetUserIDInSlot(slot), CPlayerServices::kNoUser) << slot;
        EXPECT_FALSE(players->IsPlayerAsleep(slot)) << slot;
        // These calls return nothing to compare. Their lack of effect is judged after the loop,
        // where slot 0 must still hold user 7 and the count must still be 1.
        players->RemovePlayer(slot);
        players->SetPlayerUser(slot, 9);
        players->SendPlayerToSleep(slot);
        players->WakePlayer(slot);
        EXPECT_EQ(players->AddPlayer(slot, kGuitar, 1), nullptr) << slot;
    }
    EXPECT_EQ(players->GetPlayerCount(), 1u);
    EXPECT_EQ(players->GetUserIDInSlot(0), 7u);
    // The one guitar player is at position 0, so position 1 is past the end of a valid list, while
    // 99 names no list at all.
    EXPECT_EQ(players->GetPlayerForRole(kRoleGuitar, 1), nullptr);
    EXPECT_EQ(players->GetPlayerForRole(99, 0), nullptr);
}

TEST_F(Players, AddingOverAnOccupiedSlotReplacesThePlayerAndCountsItOnce) {
    players->AddPlayer(1, kGuitar | kVocals, 5);
    // The first player held two roles and the new one holds one. The vocals count has to fall to
    // 0, so replacing must take the old player out of its role lists and not merely overwrite the
    // slot.
    CPlayer* second = players->AddPlayer(1, kGuitar, 6);
    EXPECT_EQ(players->GetPlayerCount(), 1u);
    EXPECT_EQ(players->GetRoleCount(kRoleGuitar), 1u);
    EXPECT_EQ(players->GetRoleCount(kRoleVocals), 0u);
    EXPECT_EQ(players->GetPlayerForRole(kRoleGuitar, 0), second);
    EXPECT_EQ(second->GetRoleIndex(kRoleGuitar), 0);
    players->RemovePlayer(1);
    EXPECT_EQ(players->GetPlayerCount(), 0u);
    EXPECT_FALSE(players->HasPlayers());
}

TEST_F(Players, RoleListsKeepJoinOrderAndPositionsFollowARemoval) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* b = players->AddPlayer(1, kGuitar | kVocals, 2);
    CPlayer* c = players->AddPlayer(2, kGuitar, 3);
    EXPECT_EQ(a->GetRoleIndex(kRoleGuitar), 0);
    EXPECT_EQ(b->GetRoleIndex(kRoleGuitar), 1);
    EXPECT_EQ(c->GetRoleIndex(kRoleGuitar), 2);
    EXPECT_EQ(b->GetRoleIndex(kRoleVocals), 0);
    EXPECT_EQ(a->GetRoleIndex(kRoleVocals), -1);
    EXPECT_TRUE(players->HasVocalPlayer(0));
    EXPECT_FALSE(players->HasVocalPlayer(1));

    // Removing a closes the gap in the guitar list, so b moves from 1 to 0 and c from 2 to 1. The
    // vocals list is separate, and b keeps position 0 there.
    players->RemovePlayer(0);
    EXPECT_EQ(players->GetPlayerForRole(kRoleGuitar, 0), b);
    EXPECT_EQ(players->GetPlayerForRole(kRoleGuitar, 1), c);
    // Positions are renumbered, so a player's own index names its place.
    EXPECT_EQ(b->GetRoleIndex(kRoleGuitar), 0);
    EXPECT_EQ(c->GetRoleIndex(kRoleGuitar), 1);
    EXPECT_EQ(b->GetRoleIndex(kRoleVocals), 0);
}

TEST_F(Players, APlayerGetsItsComponentsInOrder) {
    CPlayer* g = players->AddPlayer(1, kGuitar | kVocals, 4);
    // Components are compared by the address of their type info, place by place. A component added
    // to or moved within a player's construction needs the same change here.
    const CTypeInfo* expected[] = {
        &CPlayerDataPlayerIndex::s_TypeInfo, &CPlayerDataRoles::s_TypeInfo,      &CPlayerDataMenuInput::s_TypeInfo,
        &CPlayerDataDifficulty::s_TypeInfo,  &CPlayerDataUserID::s_TypeInfo,     &CPlayerDataActivation::s_TypeInfo,
        &CPlayerDataGuitarInfo::s_TypeInfo,  &CPlayerDataMicrophone::s_TypeInfo, &CPlayerDataRemote::s_TypeInfo,
    };
    // An ASSERT and not an EXPECT, so that the loop does not ask for components past the player's
    // count.
    ASSERT_EQ(g->GetComponentCount(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) EXPECT_EQ(g->GetComponent(i)->GetTypeInfo(), expected[i]) << i;
    EXPECT_EQ(g->GetPlayerIndex(), 1);
    EXPECT_EQ(g->GetInputPort(), 1);
    EXPECT_EQ(g->GetUserID(), 4u);
    EXPECT_EQ(g->GetCurrentUserID(), 4u);
    EXPECT_EQ(g->GetDifficulty(), 2);
    EXPECT_EQ(g->GetGuitarType(), 1);  // the default guitar of the first guitar player
    EXPECT_EQ(g->Find<CPlayerDataMicrophone>()->m_iMicrophoneIndex, -1);
    EXPECT_TRUE(g->IsLocal());

    CPlayer* companion = players->AddPlayer(2, kCompanion, 5);
    EXPECT_EQ(companion->Find<CPlayerDataGuitarInfo>(), nullptr);
    EXPECT_EQ(companion->Find<CPlayerDataMicrophone>(), nullptr);
    // Without a guitar component the player answers 0, which differs from the 1 that the first
    // guitar player has by default.
    EXPECT_EQ(companion->GetGuitarType(), 0);
}

TEST_F(Players, AFullPlayerTakesNoFurtherComponent) {
    CPlayer p(false);
    for (u32 i = 0; i < CPlayer::kMaxComponents; ++i) ASSERT_TRUE(p.AddComponent(new CPlayerDataMenuInput(&p)));
    // The refusal is reported by the return value, and the count stays at kMaxComponents.
    EXPECT_FALSE(p.AddComponent(new CPlayerDataMenuInput(&p)));
    EXPECT_EQ(p.GetComponentCount(), CPlayer::kMaxComponents);
    // A player without the safe components answers -1.
    EXPECT_EQ(p.GetPlayerIndex(), -1);
    EXPECT_EQ(p.GetDifficulty(), -1);
    // The user id is unsigned and falls back to 0, unlike the -1 of the signed answers above.
    EXPECT_EQ(p.CopyUserID(), 0u);
}

TEST_F(Players, SleepAppliesToActivatedPlayersAndWakingToSleepingOnes) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* b = players->AddPlayer(1, kGuitar, 2);
    CPlayer* v = players->AddPlayer(2, kVocals, 3);
    a->Activate();
    v->Activate();
    CEventLog log({PlayerEvents::kSentToSleep, PlayerEvents::kWokenUp, PlayerEvents::kVocalWindowExit,
                   PlayerEvents::kVocalWindowEnter});
    // An argument of 0 spares nobody. Of the three players b alone stays awake, because it was not
    // activated.
    players->SendPlayersToSleep(0);
    EXPECT_TRUE(a->IsAsleep());
    EXPECT_FALSE(b->IsAsleep());
    EXPECT_TRUE(v->IsAsleep());
    // The event depends on the role: the guitar player posts kSentToSleep and the vocal player
    // kVocalWindowExit, in slot order.
    EXPECT_EQ(log.Names(), (std::vector<std::string>{PlayerEvents::kSentToSleep, PlayerEvents::kVocalWindowExit}));
    EXPECT_EQ(log.entries[0].player, a);
    EXPECT_EQ(players->CountSleepingPlayers(), 2u);
    EXPECT_EQ(players->CountSleepingPlayersInRole(kRoleVocals), 1u);

    log.Clear();
    players->SendPlayerToSleep(0);  // again: posts again
    players->SendPlayerToSleep(1);  // not activated: nothing
    EXPECT_EQ(log.Names(), (std::vector<std::string>{PlayerEvents::kSentToSleep}));

    log.Clear();
    players->WakeAllPlayers();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{PlayerEvents::kWokenUp, PlayerEvents::kVocalWindowEnter}));
    log.Clear();
    // Waking is not the mirror of sleeping: a repeated sleep posts its event again, but waking a
    // player who is already awake posts nothing.
    players->WakePlayer(0);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Players, SleepMaskSparesThePlayersThatShareABit) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* c = players->AddPlayer(1, kCompanion, 2);
    a->Activate();
    c->Activate();
    // A player whose bits meet the mask is passed over. The companion meets 8 and stays awake; the
    // guitar player does not and falls asleep.
    players->SendPlayersToSleep(8);
    EXPECT_TRUE(a->IsAsleep());
    EXPECT_FALSE(c->IsAsleep());
}

TEST_F(Players, ActivatedPlayersAreListedInActivationOrder) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* b = players->AddPlayer(1, kGuitar, 2);
    CPlayer* c = players->AddPlayer(2, kVocals, 3);
    c->Activate();
    a->Activate();
    // A repeated activation must neither list a twice nor move it: the count below is 2 and a
    // stays behind c.
    a->Activate();
    ASSERT_EQ(players->CountActivatedPlayers(), 2u);
    EXPECT_EQ(players->GetActivatedPlayer(0), c);
    EXPECT_EQ(players->GetActivatedPlayer(1), a);
    EXPECT_EQ(players->CountActivePlayersInRole(kRoleGuitar), 1u);
    b->Activate();
    // c leaves from the front, so a moves up to 0 and b, activated last, follows at 1. The order
    // is that of activation, not of slots, as c in slot 2 came first above.
    c->Deactivate();
    ASSERT_EQ(players->CountActivatedPlayers(), 2u);
    EXPECT_EQ(players->GetActivatedPlayer(0), a);
    EXPECT_EQ(players->GetActivatedPlayer(1), b);
    // A removed player leaves the list with it.
    players->RemovePlayer(0);
    ASSERT_EQ(players->CountActivatedPlayers(), 1u);
    EXPECT_EQ(players->GetActivatedPlayer(0), b);
    players->DeactivateAllPlayers();
    EXPECT_EQ(players->CountActivatedPlayers(), 0u);
}

TEST_F(Players, UserLookUpsAndBindings) {
    players->AddPlayer(0, kGuitar, 10);
    players->AddPlayer(1, kGuitar, 11);
    players->AddPlayer(2, kVocals, 12);
    EXPECT_EQ(services.GetBoundUser(1), 11u);
    // All three players now have current user 10, while their home users remain 10, 11 and 12.
    players->SetPlayerUser(1, 10);
    players->SetPlayerUser(2, 10);
    // With several matches the two look-ups differ: FindPlayerByCurrentUser answers the last slot,
    // 2, and GetPlayerByCurrentUser the first, 0. They are not interchangeable once users are
    // shared.
    EXPECT_EQ(players->FindPlayerByCurrentUser(10), players->GetPlayerAtIndex(2));
    EXPECT_EQ(players->GetPlayerByCurrentUser(10), players->GetPlayerAtIndex(0));
    // This look-up goes by the home user, so 11 still finds slot 1 although user 10 now controls
    // it.
    EXPECT_EQ(players->FindPlayerByUserID(11), players->GetPlayerAtIndex(1));
    EXPECT_EQ(players->FindPlayerByUserID(99), nullptr);
    EXPECT_EQ(players->FindPlayerByInputPort(2), players->GetPlayerAtIndex(2));
    EXPECT_EQ(services.GetBoundUser(1), 10u);

    // Slot 0 keeps its binding when its player leaves; slots 1 and 2 release.
    players->RemoveAllPlayers();
    EXPECT_EQ(services.GetBoundUser(0), 10u);
    EXPECT_EQ(services.GetBoundUser(1), CPlayerServices::kNoUser);
    EXPECT_EQ(services.GetBoundUser(2), CPlayerServices::kNoUser);
}

// The game's reset makes the players anew while the services stay: the
// last game's users are bound to no slot of the next one.
TEST_F(Players, ANewContainerFindsNoSlotBoundToTheLastOnesUsers) {
    players->AddPlayer(0, kGuitar, 10);
    players->AddPlayer(1, kGuitar, 11);
    players->AddPlayer(2, kVocals, 12);
    players->RemovePlayer(0);  // slot 0 keeps its binding while the game runs
    ASSERT_EQ(services.GetBoundUser(0), 10u);
    // Slots 1 and 2 still have players at this point, so the loop below covers live bindings as
    // well as the one left over in slot 0.
    players = CGamePlayers::Create();
    for (u32 slot = 0; slot < 3; ++slot) EXPECT_EQ(services.GetBoundUser(slot), CPlayerServices::kNoUser) << slot;
    players->AddPlayer(1, kGuitar, 21);
    EXPECT_EQ(services.GetBoundUser(1), 21u) << "the new game's user, not the last one's";
}

TEST_F(Players, ASigningOutUserHandsThePlayerBackToItsHomeUser) {
    players->AddPlayer(0, kGuitar, 10);
    players->AddPlayer(1, kGuitar, 11);
    // Player 1 keeps home user 11 and is now controlled by 20. When 20 signs out, both the current
    // user and the slot's binding go back to 11.
    players->SetPlayerUser(1, 20);
    EventManager::Instance().PostKind1(CEventName(PlayerEvents::kUserSigningOut), 0, 30);  // controls nobody
    EXPECT_EQ(players->GetPlayerAtIndex(1)->GetCurrentUserID(), 20u);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetCurrentUserID(), 10u);
    EventManager::Instance().PostKind1(CEventName(PlayerEvents::kUserSigningOut), 0, 20);
    EXPECT_EQ(players->GetPlayerAtIndex(1)->GetCurrentUserID(), 11u);
    EXPECT_EQ(services.GetBoundUser(1), 11u);
}

TEST_F(Players, LocalPlayersFromTheSetupRecords) {
    // The name is formatted with the slot number: slot 1 gives "Gast 1", and the vocal player in
    // slot 2 uses the singer text, where %02d gives "Singer 02".
    services.texts["STR_PLAYER_GUEST"] = "Gast %d";
    services.texts["STR_PLAYER_SINGER"] = "Singer %02d";
    services.SetSavedDifficulty(0, 3);
    const CGamePlayers::SPlayerSetupRecord records[3] = {
        {kGuitar, 1, 1, 0}, {kGuitar, 1, 1, 0}, {kVocals, 1, 1, 0}};
    players->AddLocalPlayers(0, records);
    EXPECT_EQ(players->GetPlayerCount(), 3u);
    // No users are bound: slot 0 takes the primary user, the others are guests.
    EXPECT_EQ(services.guests, (std::vector<std::string>{"Gast 1", "Singer 02"}));
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetUserID(), services.GetPrimaryUser());
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetMenuDifficulty(), 3);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"AssignPendingController", "AttachMicrophone 2"}));
}

TEST_F(Players, ModeOneMakesNoGuitarPlayerBeyondTheFirstSlot) {
    const CGamePlayers::SPlayerSetupRecord records[3] = {
        {kGuitar, 1, 1, 0}, {kGuitar, 1, 1, 0}, {kGuitar, 1, 1, 0}};
    // The same records in mode 0 would be taken slot by slot, as the test above does; in mode 1
    // the guitar records of slots 1 and 2 are skipped without stopping the call.
    players->AddLocalPlayers(1, records);
    EXPECT_TRUE(players->IsSlotOccupied(0));
    EXPECT_FALSE(players->IsSlotOccupied(1));
    EXPECT_FALSE(players->IsSlotOccupied(2));
    // Zeroed records stand for absent players, so nothing is added even in mode 0.
    const CGamePlayers::SPlayerSetupRecord absent[3] = {};
    players->RemoveAllPlayers();
    players->AddLocalPlayers(0, absent);
    EXPECT_EQ(players->GetPlayerCount(), 0u);
}

TEST_F(Players, GuestNamesFormatOnlyThroughTheCheckedPath) {
    // "%-999d|" puts the 1 at the left and pads with blanks. The cut at 31 characters leaves 1
    // digit and 30 blanks, and the closing bar is lost.
    const std::string padded = "1" + std::string(30, ' ');
    // The text is used as a format only if it has at most one integer conversion, %d or %i, with a
    // width that is not too large; %% becomes a single percent sign. Other texts become the name
    // unchanged, among them "%s%s%s%n" and "%d and %d", for which the single slot number would not
    // be enough. Width 999 is accepted and 1000 is not, even behind leading zeros. With no
    // translation the key itself is the name.
    struct {
        const char* translation;  // null: no translation loaded
        const char* name;
    } cases[] = {
        {"Gast %d", "Gast 1"},
        {"Guest %3d!", "Guest   1!"},
        {"100%% Guest %i", "100% Guest 1"},
        {"Plain guest", "Plain guest"},
        {"%s%s%s%n", "%s%s%s%n"},
        {"%d and %d", "%d and %d"},
        {"%x", "%x"},
        {"%-999d|", padded.c_str()},  // cut at the name's 31 characters
        {"%2000000000d", "%2000000000d"},
        {"%0001000i", "%0001000i"},
        {nullptr, "STR_PLAYER_GUEST"},
    };
    for (const auto& c : cases) {
        services.texts.clear();
        services.guests.clear();
        if (c.translation) services.texts["STR_PLAYER_GUEST"] = c.translation;
        // Just slot 1 has a record, so one guest is made per case and its number is 1.
        const CGamePlayers::SPlayerSetupRecord records[3] = {{}, {kCompanion, 1, 1, 0}, {}};
        players->AddLocalPlayers(0, records);
        ASSERT_EQ(services.guests.size(), 1u);
        EXPECT_EQ(services.guests[0], c.name) << (c.translation ? c.translation : "(none)");
        players->RemoveAllPlayers();
    }
    services.guests.clear();
    const CGamePlayers::SPlayerSetupRecord first[3] = {{kCompanion, 1, 1, 0}, {}, {}};
    players->AddLocalPlayers(0, first);
    // The texts are still empty from the last case, where slot 1 was named after the key. Slot 0
    // does not go through the text and has its own fixed name.
    EXPECT_EQ(services.guests, (std::vector<std::string>{"Guest0"}));
}

TEST_F(Players, GuestsAreNamedUsersOfTheDeviceRegistry) {
    CUserProfileRegistry users;
    users.Initialise(nullptr);
    UserProfileRegistry::Set(&users);
    // A user id is the hash of the name with its low five bits replaced by a number. That number
    // is 0 for the fallback user here, then 1 and 2 for the two guests in the order they are made.
    const u32 local = (HashName(CUserProfileRegistry::kFallbackName).Value() & ~31u) | 0u;
    ASSERT_TRUE(users.IsProfileUser(local));
    services.texts["STR_PLAYER_GUEST"] = "Gast %d";
    const CGamePlayers::SPlayerSetupRecord records[3] = {{kCompanion, 1, 1, 0}, {kCompanion, 1, 1, 0}, {}};
    players->AddLocalPlayers(0, records);
    const u32 first = players->GetUserIDInSlot(0);
    const u32 second = players->GetUserIDInSlot(1);
    EXPECT_EQ(first, (HashName("Guest0").Value() & ~31u) | 1u);
    EXPECT_EQ(second, (HashName("Gast 1").Value() & ~31u) | 2u);
    EXPECT_STREQ(users.GetUserName(first), "Guest0");
    EXPECT_STREQ(users.GetUserName(second), "Gast 1");
    EXPECT_FALSE(services.IsProfileUser(first)) << "a guest is no user profile";
    EXPECT_TRUE(services.IsProfileUser(local));

    // A profile that signs out hands its player back to the guest; a guest
    // signing out is no profile, so its player keeps it.
    players->SetPlayerUser(0, local);
    players->SetPlayerUser(1, first);
    users.SignOutUser(first);
    EXPECT_EQ(players->GetPlayerAtIndex(1)->GetCurrentUserID(), first);
    users.SignOutUser(local);
    EXPECT_EQ(players->GetPlayerAtIndex(0)->GetCurrentUserID(), first);
    // The sign-out of first came earlier, but its id is checked as invalid only after the registry
    // has been updated.
    users.Update(0.016f);
    EXPECT_FALSE(users.IsValid(first));
    // The registry is a local, so the global pointer is cleared before it is shut down and
    // destroyed.
    UserProfileRegistry::Set(nullptr);
    users.Shutdown();
}

TEST_F(Players, SessionCallsReachEveryPresentPlayer) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* v = players->AddPlayer(2, kVocals, 2);
    players->AddPlayer(1, kGuitar, 3);
    players->RemovePlayer(0);  // slot 1 is now the first guitar player
    // Starting the session numbers devices by role position, not by slot: the player in slot 1 is
    // first in the guitar list and gets port 0, and the singer in slot 2 gets microphone 0. The
    // argument 7 is passed on to the performance record.
    players->StartSession(7);
    (void)a;
    CPlayer* b = players->GetPlayerAtIndex(1);
    EXPECT_TRUE(b->IsInSession());
    EXPECT_EQ(b->GetPerformance()->m_uArgument, 7u);
    EXPECT_EQ(b->GetInputPort(), 0);
    EXPECT_EQ(v->Find<CPlayerDataMicrophone>()->m_iMicrophoneIndex, 0);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"Layout 1 2"}));
    players->Update(0.016f);
    EXPECT_EQ(v->GetPerformance()->m_uUpdates, 1u);
    // The HUD receiver exists from this call until ReleaseHUDLinks, so code that uses m_pReceiver
    // has to expect null outside that span.
    players->PostStartSession();
    EXPECT_NE(b->Find<CPlayerDataActivation>()->m_pReceiver, nullptr);
    players->ReleaseHUDLinks();
    EXPECT_EQ(b->Find<CPlayerDataActivation>()->m_pReceiver, nullptr);
    players->EndSession();
    EXPECT_FALSE(b->IsInSession());
}

TEST_F(Players, ResetsPostWithTheIndexAndNoPointer) {
    CPlayer* a = players->AddPlayer(2, kGuitar, 1);
    CEventLog log({PlayerEvents::kReset, PlayerEvents::kInGameReset, PlayerEvents::kDifficultyChangeReset});
    a->Reset();
    a->InGameReset();
    a->DifficultyChangeReset();
    ASSERT_EQ(log.entries.size(), 3u);
    for (const auto& e : log.entries) {
        // Listeners get the slot alone and must look the player up themselves, unlike the sleep
        // event above, whose entry holds the player pointer.
        EXPECT_EQ(e.index, 2);
        EXPECT_EQ(e.player, nullptr);
    }
    // The three resets are split over two counters, 2 and 1. The player without events below ends
    // with the same counts, so the flag silences the events and leaves the record's work alone.
    EXPECT_EQ(a->GetPerformance()->m_uResets, 2u);
    EXPECT_EQ(a->GetPerformance()->m_uInGameResets, 1u);
    // A stand-alone player (events flag 0) resets its record but posts none.
    log.Clear();
    CPlayer quiet(false);
    quiet.Reset();
    quiet.InGameReset();
    quiet.DifficultyChangeReset();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(quiet.GetPerformance()->m_uResets, 2u);
    EXPECT_EQ(quiet.GetPerformance()->m_uInGameResets, 1u);
}

TEST_F(Players, PayloadsResolveByPointerOrIndex) {
    CPlayer* a = players->AddPlayer(1, kGuitar, 1);
    // The arguments are slot and pointer, and either is enough to find the player. With neither,
    // or with a slot out of range such as 5, the result is null.
    CEventDataPlayer byIndex(1, nullptr), byPointer(-1, a), nobody(-1, nullptr), outside(5, nullptr);
    EXPECT_EQ(ResolveHandle(byIndex), a);
    EXPECT_EQ(ResolveHandle(byPointer), a);
    EXPECT_EQ(ResolveHandle(nobody), nullptr);
    EXPECT_EQ(ResolveHandle(outside), nullptr);
    EXPECT_EQ(PlayerPayload::GetPlayerIndex(byPointer), 1);
    EXPECT_EQ(PlayerPayload::GetPlayerIndex(byIndex), 1);
    EXPECT_EQ(PlayerPayload::GetRole(byPointer, kRoleGuitar), 0);
    // GetRole does not look the slot up: the same player gives 0 through its pointer and -1
    // through its index.
    EXPECT_EQ(PlayerPayload::GetRole(byIndex, kRoleGuitar), -1);

    players->AddPlayer(0, kGuitar, 2);
    players->RemovePlayer(0);
    // Joining again puts slot 0 behind a, so position and slot now disagree: slot 1 has position 0
    // and slot 0 has position 1.
    players->AddPlayer(0, kGuitar, 2);  // now second in the guitar list
    // The third number is a fallback for when no player is found. Slot 2 is empty and gives 9, and
    // slot -1 without a pointer gives 7; with the pointer to a, the 7 is ignored and a's position
    // 0 is the answer.
    const struct {
        PlayerRef ref;
        i32 expected;
    } refs[] = {
        {{1, nullptr, 9}, 0}, {{0, nullptr, 9}, 1}, {{2, nullptr, 9}, 9}, {{-1, nullptr, 7}, 7}, {{-1, a, 7}, 0},
    };
    for (const auto& r : refs) EXPECT_EQ(r.ref.GetRoleIndex(), r.expected) << r.ref.index;
    CPlayer bare(false);
    // A player is found here but is in no guitar list, so the answer is -1 and not the fallback 7.
    EXPECT_EQ((PlayerRef{-1, &bare, 7}).GetRoleIndex(), -1);
}

}  // namespace

namespace {

class CTrackCounts : public CTrackNoteData {
public:
    bool loaded = true;
    u32 gems = 0, phrases = 0, gemsAfterRefresh = 0;
    mutable u32 refreshes = 0;
    bool IsLoaded() const override { return loaded; }
    u32 GetGemCount() const override { return gems; }
    u32 GetPhraseCount() const override { return phrases; }
    // Gems change here and phrases do not, so a test can let the gem count go from 0 to a chosen
    // value through a refresh and count how often that was asked for.
    void Refresh() override {
        ++refreshes;
        gems = gemsAfterRefresh;
    }
};

class CSessionNotes : public INoteSessionState {
public:
    u32 show = 0;
    bool flag = false;
    u32 GetPremiumShowState() override { return show; }
    bool IsNotesFlagSet() override { return flag; }
};

TEST_F(Players, NotesToPlayByRoleAndSession) {
    CPlayer* g = players->AddPlayer(0, kGuitar, 1);
    CPlayer* v = players->AddPlayer(1, kVocals, 2);
    CTrackCounts track;
    EXPECT_FALSE(g->HasNotesToPlay());  // no track data
    g->GetPerformance()->m_pTrackData = &track;
    v->GetPerformance()->m_pTrackData = &track;
    track.gemsAfterRefresh = 12;
    // The gem count starts at 0, so the player refreshes the track and counts again, finding 12.
    // The vocal player is judged by phrases, so those 12 gems do not help it until phrases is 3.
    EXPECT_TRUE(g->HasNotesToPlay());  // counted after one refresh
    EXPECT_EQ(track.refreshes, 1u);
    EXPECT_FALSE(v->HasNotesToPlay());
    track.phrases = 3;
    EXPECT_TRUE(v->HasNotesToPlay());
    // Loading is checked as well as the count: the 12 gems are still there, but the answer is now
    // false.
    track.loaded = false;
    EXPECT_FALSE(g->HasNotesToPlay());

    CSessionNotes session;
    // The track stays unloaded from here on, so a true answer below comes from the session state:
    // show states 1 to 3 are enough alone, while 4 needs the flag.
    INoteSessionState::Install(&session);
    for (u32 show : {1u, 2u, 3u}) {
        session.show = show;
        EXPECT_TRUE(g->HasNotesToPlay()) << show;
    }
    session.show = 4;
    EXPECT_FALSE(g->HasNotesToPlay());
    session.flag = true;
    EXPECT_TRUE(g->HasNotesToPlay());
    // The session object is a local, so it is uninstalled before it goes out of scope.
    INoteSessionState::Install(nullptr);
}

}  // namespace
