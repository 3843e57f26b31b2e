/*
 * Keeps one atomically swapped query callback and forwards each record request to it, answering
 * false while none is set.
 */
#include "game/session/programme_session.h"

#include <atomic>

namespace {
std::atomic<ProgrammeSession::Query> g_query{nullptr};
}  // namespace

namespace ProgrammeSession {
void SetQuery(Query query) { g_query.store(query, std::memory_order_release); }
bool GetSessionRecord(SProgrammeSessionRecord& out) {
    Query q = g_query.load(std::memory_order_acquire);
    return q && q(out);
}
}  // namespace ProgrammeSession
