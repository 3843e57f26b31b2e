#pragma once
// The desktop session's message bus, which SDL connects to when it starts.
namespace Platform {
// With no session bus to find, the bus library would start one through
// the X display: a fork from the running engine, and a daemon that
// outlives it. Called before any thread starts; a bus that runs (named in
// the environment, or the user's bus socket) is still used.
void UseOnlyARunningSessionBus();
}  // namespace Platform
