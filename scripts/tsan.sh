#!/usr/bin/env bash
# The threaded suites under ThreadSanitizer, in a tree of their own
# (BUILD_DIR, default build-tsan): core threads and events, storage,
# rendering, input, the sound engine with the game audio layer, the
# lock-order tests, storage's second share, telemetry, the song states'
# channel changes, the movie layers the render thread draws and the tracks'
# loading threads, and the vanta icon's, the HUD camera's and the highways'
# rotation posted from the shell's thread, a channel mode's archive loaded
# on the asset thread, the boosters' database worker, the BlueZ central's
# bus thread, the game's reset and shutdown, the game's and the guitar
# indicators' focus, the game's rotations, the Bluetooth guitars' news and
# the suspensions and resumes posted from the shell's thread, the front
# end's unload, threaded payload listeners, the session context map, the
# stream cache's movie-thread script, the creation locks, the video thread,
# the movies' translator and the game's own string-table readers beside a
# string table replaced on another thread and the shell's external screen
# asked for from the game thread, and the festival progress and the awards'
# arrays read by a dispatcher thread. Any report fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="${BUILD_DIR:-$ROOT/build-tsan}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS" --target engine_data test_core test_storage test_render test_render2 test_render3 test_render4 test_input test_fixes test_audio test_storage2 test_telemetry test_songstates test_flash test_track test_playrules test_stage test_hud test_hudscene test_trackscore test_hudcomponents test_channelplay test_registrations5 test_hudgems test_registrations4 test_vanta test_ble test_game_object test_playersetup test_sessionplay test_pause test_payload test_registrations6 test_services test_session test_video test_platform test_progression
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
run test_core --gtest_filter="-$PREEMPTED"
# Pre-empted as above: a database's worker made by `new` on the SQL heap.
run test_storage --gtest_filter="-Database.TheWorkerLivesOnTheSQLHeap"
run test_render
run test_render2
run test_render3
run test_render4
run test_input
run test_fixes --gtest_filter="LockOrder.*:QueuedPayloads.*"
run test_audio
run test_storage2
run test_telemetry --gtest_filter="-$TELEMETRY_PREEMPTED"
run test_songstates --gtest_filter="SongStatesTest.AChannelChange*"
run test_flash --gtest_filter="FlashRenderLists.*:FlashTranslatorThreads.*"
run test_track
# Pre-empted in the same way: a play context's pool on the thread's heap.
run test_playrules --gtest_filter="-PlayContextPool.APlayContextGivesBackItsPoolsTablesWhenItGoes"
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
run test_hud --gtest_filter="ArchiveViewTest.*:HUDSystemTest.*:HUDConfigTest.*:HUDHighwayOwners.AnUnload*:HUDHighwayOwners.ALoadOnTheLoadingThread*:HUDHighwayOwners.AReloadOnTheLoadingThread*:HUDHighwayOwners.AVantaPowerWhoseArchiveFailed*:HUDHighwayOwners.TheFadeHandlers*:ViewsTest.PartsAnnounced*:CameraViewTest.ARotation*"
run test_hudscene --gtest_filter="*ARotationFromTheShells*"
run test_trackscore
run test_hudcomponents --gtest_filter="VantaSlots.ARotation*:ChannelMovie.*:PlayerCard*"
run test_channelplay --gtest_filter="ChannelModes.AUIArchiveThatFails*:ChannelMovieLoad.*:ChannelMovieCache.*"
run test_registrations5 --gtest_filter="Precache.*"
run test_hudgems
run test_registrations4 --gtest_filter="RequestBinding.*:DoubleBufferedPublish.*:PlayFlowContainers.ATelemetry*"
run test_vanta --gtest_filter="BoosterTest.*:StoredStatements.*"
run test_ble
run test_game_object --gtest_filter="GameReset.*:GameShutdown.*:GameTranslateThreads.*:GameHooks.FocusAndRotationsFromTheShells*"
run test_playersetup --gtest_filter="*FromTheShellsThread*"
run test_sessionplay --gtest_filter="OnlineErrorsTest.AResumeFromTheShells*"
run test_pause
run test_payload
run test_registrations6
run test_services
# Pre-empted as above: the mode's and the players' objects on named heaps.
run test_session --gtest_filter="-GameModeBaseTest.TheGameponentSetLivesOnTheDefaultHeap:PlayerLinks.PlayersAndTheirDataLiveOnTheGamePlayersHeap"
run test_video
# The shell's screens: contexts shared across threads and the external
# screen changed on the main thread while the engine's threads ask for it.
run test_platform --gtest_filter="ShellScreens.*"
run test_progression --gtest_filter="FestivalProgressTest.ADispatcherThread*"
