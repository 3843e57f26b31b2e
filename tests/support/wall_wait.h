#pragma once
// Waits for a worker thread by wall time: on a loaded machine a worker can
// stay unscheduled for many thousands of yields, so a count of tries is no
// bound.
#include <chrono>
#include <thread>

// Calls step() until done() holds or the seconds pass; returns done().
template <class Done, class Step>
bool WaitWallTime(Done done, Step step, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

template <class Done>
bool WaitWallTime(Done done, double seconds = 30.0) {
    return WaitWallTime(done, [] {}, seconds);
}
