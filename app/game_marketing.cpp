/*
 * Publishes the newest holder's marketing client through one atomic pointer; whoever called
 * CreateIfOnline owns the holder, and Current() only borrows from it.
 */
#include "app/game_marketing.h"

#include "online/clients/marketing_messages.h"
#include "online/corvent_processor.h"

#include <atomic>

namespace {
std::atomic<CMarketingComms*> g_current{nullptr};

class CHeldComms final : public IGameMarketingMessages {
public:
    CHeldComms() { g_current.store(&m_comms, std::memory_order_release); }
    ~CHeldComms() override {
        CMarketingComms* mine = &m_comms;
        // Clears the pointer only if it still names this client: when a second holder is made
        // before the first dies, the second stays published.
        g_current.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
    }
    void Update() override { m_comms.Update(); }

private:
    CMarketingComms m_comms;
};
}  // namespace

namespace GameMarketing {
std::unique_ptr<IGameMarketingMessages> CreateIfOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    if (!processor || !processor->IsOnline()) return nullptr;
    return std::make_unique<CHeldComms>();
}

CMarketingComms* Current() { return g_current.load(std::memory_order_acquire); }
}  // namespace GameMarketing
