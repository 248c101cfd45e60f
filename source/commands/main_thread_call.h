// Moves work from another thread onto the host's main thread, where every call into documents,
// dialogs and the renderer sync must run.
#pragma once

#include <functional>
#include <stop_token>

namespace Zv {

// Runs `body` on the host's main thread. On the main thread it runs at once. Elsewhere it is queued
// as a job; with `wait` the caller then waits, however long the job takes, until it ran — unless
// `stop` is requested before the job started: the job is then taken off the queue and never runs.
// (The main thread runs no jobs while it stops the command server, so a command handler that waited
// on regardless would hold the server's stop until its deadline.) True when `body` ran, or, without
// `wait`, when it was queued.
bool runOnMainThread(std::function<void()> body, bool wait, std::stop_token stop = {});

}  // namespace Zv
