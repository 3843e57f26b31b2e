/*
 * Answers time queries from a prioritised provider list and produces date and identifier texts.
 * m_lock guards the list and the converter pointer, while g_creationLock covers making and
 * destroying the shared Clock. Queries walk the list from the front, so the order kept by
 * AddProvider decides whose time is used. Clock stores plain pointers and deletes neither
 * providers nor converter, so they must be taken out before they die.
 */
#include "online/time_provider.h"

#include "core/signal/mersenne_twister.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {
std::atomic<Clock*> g_pClock{nullptr};
std::mutex g_creationLock;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Parts a converter could not fill would index past the tables.
const char* Name(const char* const* table, i32 count, i32 index) {
    return index >= 0 && index < count ? table[index] : "???";
}

i64 UnixTimeMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return i64(now.tv_sec) * 1000 + i64(now.tv_nsec / 1000000);
}
}  // namespace

void Clock::AddProvider(ITimeProvider* provider, i32 priority) {
    std::lock_guard<std::mutex> guard(m_lock);
    // With priorities 10, 5, 5 in the list, a new 5 goes in at index 1.
    auto it = m_providers.begin();
    while (it != m_providers.end() && it->priority > priority) ++it;
    m_providers.insert(it, SEntry{priority, provider});
}

void Clock::RemoveProvider(ITimeProvider* provider) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_providers.begin(); it != m_providers.end(); ++it) {
        if (it->provider == provider) {
            m_providers.erase(it);
            return;
        }
    }
}

size_t Clock::GetProviderCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_providers.size();
}

bool Clock::IsAvailable() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const SEntry& e : m_providers)
        if (e.provider->IsAvailable()) return true;
    return false;
}

bool Clock::GetTime(CTimeValue& out) {
    // Availability and time are asked under one hold of the lock, so the provider cannot be
    // removed between the two calls. The mutex is not recursive: a provider must not call back
    // into this Clock's locking methods from here.
    std::lock_guard<std::mutex> guard(m_lock);
    for (const SEntry& e : m_providers) {
        if (e.provider->IsAvailable()) {
            out = e.provider->GetTime();
            return true;
        }
    }
    return false;
}

CTimeValue Clock::GetTime() {
    CTimeValue now;
    GetTime(now);
    return now;
}

void Clock::ToDate(CTimeValue time, DateParts& out) {
    // The converter is called after GetDateConverter has released the lock, so it may use the
    // Clock itself, but it must stay alive until it returns.
    if (IDateConverter* converter = GetDateConverter()) converter->ToDate(time, out);
}

const char* Clock::FormatDate(CString& out, CTimeValue time) {
    DateParts d{};
    ToDate(time, d);
    out.Format("%s %d %s %d %.2d:%.2d:%.2d", Name(kWeekdays, 7, d.weekday), i32(d.day), Name(kMonths, 12, d.month - 1),
               i32(d.year), i32(d.hours), i32(d.minutes), i32(d.seconds));
    return out.c_str();
}

void Clock::SetDateConverter(IDateConverter* converter) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pConverter = converter;
}

IDateConverter* Clock::GetDateConverter() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pConverter;
}

Clock* Clock::Get() { return g_pClock.load(std::memory_order_acquire); }

Clock& Clock::Create() {
    Clock* c = g_pClock.load(std::memory_order_acquire);
    if (c) return *c;
    std::lock_guard<std::mutex> guard(g_creationLock);
    // Looked up again because another thread may have created the clock while this one waited. The
    // mutex already orders this load, so relaxed is enough.
    c = g_pClock.load(std::memory_order_relaxed);
    if (!c) {
        c = new Clock();
        g_pClock.store(c, std::memory_order_release);
    }
    return *c;
}

void Clock::Destroy() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    // The pointer is emptied before the delete, so a later Get answers null, but pointers handed
    // out earlier dangle. With no clock the delete does nothing.
    delete g_pClock.exchange(nullptr);
}

CTimeValue TimeProvider::GetTime(ITimeProvider* provider) { return provider ? provider->GetTime() : CTimeValue(); }

const char* GenerateUuidText(CString& out) { return GenerateUuidText(out, u32(u64(UnixTimeMs()))); }

const char* GenerateUuidText(CString& out, u32 seed) {
    out.Assign("");
    MersenneTwister generator(seed);
    u32 g[8];
    for (u32& group : g) {
        // In single precision, as the identifiers have always been drawn.
        const f32 unit = f32(generator.Next()) * (1.0f / 4294967296.0f);
        // Rounding to single precision can lift the largest 32-bit draws to exactly 1.0, which
        // still gives 65535 and fits four hex digits.
        group = u32(std::ceil(unit * 65535.0f));
    }
    // Sets the version digit 4 and the variant bits 10, keeping the other bits: 0xFFFF becomes
    // 0x4FFF in g[3] and 0xBFFF in g[4].
    g[3] = (g[3] & 0x0FFFu) | 0x4000u;
    g[4] = (g[4] & 0x3FFFu) | 0x8000u;
    out.Format("%.04x%.04x-%.04x-%.04x-%.04x-%.04x%.04x%.04x", g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
    return out.c_str();
}
