#!/usr/bin/env bash
# The threaded suites under ThreadSanitizer, in a tree of their own
# (BUILD_DIR, default build-tsan): core threads and events, storage,
# rendering, input, the sound engine with the game audio layer, the
# lock-order tests, storage's second share, telemetry, the song states'
# channel changes, the movie layers the render thread draws and the tracks'
# loading threads, and the vanta icon's, the HUD camera's and the highways'
# rotation posted from the shell's thread, a channel mode's archive loaded
# on the asset thread, the boosters' database worker, the channel and song
# menus' queries and the wallet's reward query, the front end's particles
# drawn by the render thread, the BlueZ central's bus thread, the game's
# reset and shutdown, the game's and the guitar indicators' focus, the game's
# rotations, the Bluetooth guitars' news and the suspensions and resumes
# posted from the shell's thread, the front end's unload, threaded payload
# listeners, the session context map, the stream cache's movie-thread
# script, the creation locks, the video thread, the movies' translator and
# the game's own string-table readers beside a string table replaced on
# another thread and the shell's external screen asked for from the game
# thread, and the festival progress and the awards' arrays read by a
# dispatcher thread, and the online SDK (its host lookup and threads), the
# online clients' locks and log writes and the peer sessions between devices
# on the loopback with the match agent over them, and the zeruzevuras'
# simulation worker, and the game parameter store's look-ups during its
# reloads. Any report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="${BUILD_DIR:-$ROOT/build-tsan}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target engine_data test_core test_storage test_render test_render2 test_render3 test_render4 test_input test_fixes test_audio test_storage2 test_telemetry test_songstates test_flash test_track test_playrules test_stage test_hud test_hudscene test_trackscore test_hudcomponents test_channelplay test_registrations5 test_hudgems test_registrations4 test_vanta test_ble test_game_object test_playersetup test_sessionplay test_pause test_payload test_registrations6 test_services test_session test_video test_platform test_progression test_onlinesdk test_online test_mpsession test_mpstates test_zeruzevura test_shop test_channel test_channelmenus test_songmenus test_menus test_feparticles test_features
echo "-- built ($(date +%T))"

export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1 allocator_may_return_null=1"
export LP_NUM_THREADS=2

# ThreadSanitizer brings its own operator new and delete, which pre-empt the
# engine's: these tests check that `new` reaches the engine's allocator stack,
# which it cannot under TSan. They run in every other pass.
PREEMPTED="SystemPool.ServesAllocationsBeforeAnyHeapExists"
PREEMPTED+=":AllocStack.FailingAllocatorMakesNewThrowAndNothrowAnswerNull"
PREEMPTED+=":AllocStack.OperatorsGoThroughTheTopEntry"
PREEMPTED+=":HeapManagerTest.ThreadsAllocateFromTheTopOfTheirStack"
PREEMPTED+=":Pointer.DestroyFreesTheWholeObjectThroughTheCurrentAllocator"
PREEMPTED+=":SmallHeapRouting.OperatorNewTakesA16ByteSlot"
PREEMPTED+=":SmallHeapRouting.OperatorNewGoesStraightToTheCacheOnlyWhileTheManagerServes"
PREEMPTED+=":SmallHeapRouting.AnEntryAboveTheSystemPoolKeepsServingOperatorNew"
PREEMPTED+=":PropertySerialiser.ReadTablesLeaveNothingInTheHeapCurrentAtTheirFirstRead"
# The telemetry directory's tests of a full heap refusing what `new` asks of it.
TELEMETRY_PREEMPTED="RecordQueueTest.PostTheQueueHeapCannotHoldIsDroppedAndLeavesTheQueueOpen"
TELEMETRY_PREEMPTED+=":TelemetryTest.GroupTheHeapHasNoRoomForLeavesRegistrationOpen"
TELEMETRY_PREEMPTED+=":TelemetryTest.RoutesTheHeapHasNoRoomForLeaveRegistrationOpen"

run() {
  echo "-- $1 ($(date +%T))"
  "$BUILD/tests/$1" --gtest_brief=1 "${@:2}"
}

# run_sharded NAME SHARDS [args...]: the suite's tests split among SHARDS
# processes side by side; each shard's report is printed once all have
# ended, and any failing shard fails the run.
run_sharded() {
  local name="$1" shards="$2" i rc=0
  local pids=()
  shift 2
  echo "-- $name ($shards side by side, $(date +%T))"
  for ((i = 0; i < shards; ++i)); do
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$i" "$BUILD/tests/$name" --gtest_brief=1 "$@" \
      > "$BUILD/$name.shard$i.log" 2>&1 &
    pids+=("$!")
  done
  for ((i = 0; i < shards; ++i)); do
    wait "${pids[$i]}" || rc=1
    cat "$BUILD/$name.shard$i.log"
  done
  return "$rc"
}
# queue NAME [args...]: a suite for run_queued, which runs the queued
# suites side by side, at most PARALLEL at a time, prints each one's report
# in queue order once all have ended, and fails when any of them failed.
QUEUED=()
queue() { QUEUED+=("$(printf '%q ' "$@")"); }
run_queued() {
  local i=0 rc=0 line name
  local pids=() names=()
  echo "-- ${#QUEUED[@]} suites, $PARALLEL side by side ($(date +%T))"
  for line in "${QUEUED[@]}"; do
    eval "set -- $line"
    name="$1"
    while (($(jobs -rp | wc -l) >= PARALLEL)); do sleep 0.2; done
    "$BUILD/tests/$name" --gtest_brief=1 "${@:2}" > "$BUILD/$name.queued$i.log" 2>&1 &
    pids+=("$!"); names+=("$name.queued$i")
    i=$((i + 1))
  done
  for ((i = 0; i < ${#pids[@]}; ++i)); do
    if ! wait "${pids[$i]}"; then rc=1; echo "-- ${names[$i]%.queued*} FAILED"; fi
    cat "$BUILD/${names[$i]}.log"
  done
  QUEUED=()
  echo "-- suites done ($(date +%T))"
  return "$rc"
}
# The suites other than the stage's are light: they run side by side, and
# the stage's shards run alone afterwards, since their engine runs keep
# cores busy in real time.
PARALLEL=$((JOBS / 3))
if ((PARALLEL < 1)); then PARALLEL=1; fi
queue test_core --gtest_filter="-$PREEMPTED"
# Pre-empted as above: a database's worker made by `new` on the SQL heap.
queue test_storage --gtest_filter="-Database.TheWorkerLivesOnTheSQLHeap"
queue test_render
queue test_render2
queue test_render3
queue test_render4
queue test_input
queue test_fixes --gtest_filter="LockOrder.*:QueuedPayloads.*"
queue test_audio
queue test_storage2
queue test_telemetry --gtest_filter="-$TELEMETRY_PREEMPTED"
queue test_songstates --gtest_filter="SongStatesTest.AChannelChange*"
queue test_flash --gtest_filter="FlashRenderLists.*:FlashTranslatorThreads.*"
queue test_track
# Pre-empted in the same way: a play context's pool on the thread's heap.
queue test_playrules --gtest_filter="-PlayContextPool.APlayContextGivesBackItsPoolsTablesWhenItGoes"
queue test_hud --gtest_filter="ArchiveViewTest.*:HUDSystemTest.*:HUDConfigTest.*:HUDHighwayOwners.AnUnload*:HUDHighwayOwners.ALoadOnTheLoadingThread*:HUDHighwayOwners.AReloadOnTheLoadingThread*:HUDHighwayOwners.AVantaPowerWhoseArchiveFailed*:HUDHighwayOwners.TheFadeHandlers*:ViewsTest.PartsAnnounced*:CameraViewTest.ARotation*"
queue test_hudscene --gtest_filter="*ARotationFromTheShells*:*UnderARenderContextId*"
queue test_trackscore
queue test_hudcomponents --gtest_filter="VantaSlots.ARotation*:ChannelMovie.*:PlayerCard*"
queue test_channelplay --gtest_filter="ChannelModes.AUIArchiveThatFails*:ChannelMovieLoad.*:ChannelMovieCache.*"
queue test_registrations5 --gtest_filter="Precache.*:RenderObjectCache.*"
queue test_hudgems
queue test_registrations4 --gtest_filter="RequestBinding.*:DoubleBufferedPublish.*:PlayFlowContainers.ATelemetry*"
queue test_vanta --gtest_filter="BoosterTest.*:StoredStatements.*"
queue test_ble
queue test_game_object --gtest_filter="GameReset.*:GameShutdown.*:GameTranslateThreads.*:GameHooks.FocusAndRotationsFromTheShells*"
queue test_playersetup --gtest_filter="*FromTheShellsThread*"
queue test_sessionplay --gtest_filter="OnlineErrorsTest.AResumeFromTheShells*"
queue test_pause
queue test_payload
queue test_registrations6
queue test_services
# The game parameter store read from another thread while its rows arrive on the database worker.
queue test_features --gtest_filter="GameParametersTest.LookUpsFromAnotherThreadDuringReloadsSeeWholeRecords"
# Pre-empted as above: the mode's and the players' objects on named heaps.
queue test_session --gtest_filter="-GameModeBaseTest.TheGameponentSetLivesOnTheDefaultHeap:PlayerLinks.PlayersAndTheirDataLiveOnTheGamePlayersHeap"
queue test_video
# The shell's screens: contexts shared across threads and the external
# screen changed on the main thread while the engine's threads ask for it.
queue test_platform --gtest_filter="ShellScreens.*"
# The festival progress read by a dispatcher thread; single-number values
# read by a sink on its own thread; the favourites' statements bound on the
# database worker; the session registry's records.
queue test_progression --gtest_filter="FestivalProgressTest.ADispatcherThread*:TypedTelemetryValues.*:FavouriteSongsTest.*:FavouritesOverRemoteStorage.*:PooledSessionRegistry.*"
queue test_onlinesdk
queue test_online
# The peer sessions between devices on the loopback, with the SDK's threads.
queue test_mpsession
queue test_mpstates
# The zeruzevuras' simulation worker beside the game loop's statistics.
queue test_zeruzevura
# The shop: the store's two locks shared with the database worker, the
# store stand-in's callback thread and the receipt hand-over.
queue test_shop
# The channel mode: row handlers on the SQL worker, downloads and writes.
queue test_channel
# The channel menus and the song menus: queries whose rows arrive on the
# inventory's worker while the game thread reads the menus.
queue test_channelmenus
queue test_songmenus
# The wallet's reward query answers on the inventory's worker.
queue test_menus --gtest_filter="GameUIWalletTest.*"
queue test_feparticles
run_queued
# The engine runs draw through Mesa's software rasteriser: without its
# worker threads (LP_NUM_THREADS=0) it draws on the render thread alone,
# whose fences' mutexes the deadlock detector can then follow. The highway's
# frame-order checks and the clock check through an SDL2 device need
# real-time speed; they run in every other pass.
# Each of its engine runs keeps a few cores busy in real time: as many run
# side by side as the machine has cores for, at most three.
STAGE_SHARDS=$((JOBS / 5))
if ((STAGE_SHARDS < 1)); then STAGE_SHARDS=1; fi
if ((STAGE_SHARDS > 3)); then STAGE_SHARDS=3; fi
LP_NUM_THREADS=0 run_sharded test_stage "$STAGE_SHARDS" --gtest_filter="-ConcertHighway.*:ConcertSongClock.ThroughAnSdl*"
