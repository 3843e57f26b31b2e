/*
 * Keeps the slot name, path and buffer of a streamed source and lists the stream in a registry
 * between Setup and Stop. Release is the way to end one: the destructor does not take the stream
 * off the list.
 */
#include "audio/external_source.h"

#include <algorithm>

namespace {
CMutex& RegistryLock() {
    static CMutex* m = new CMutex;
    return *m;
}
std::vector<CExternalSourceStream*>& Registry() {
    static auto* r = new std::vector<CExternalSourceStream*>;
    return *r;
}
}  // namespace

void CExternalSourceStream::Release() {
    Stop();
    delete this;
}

bool CExternalSourceStream::Setup(const char* slot, const char* path, u32 bufferFrames) {
    if (!slot || !*slot || !path || !*path || !bufferFrames) return false;
    CScopedLock hold(m_mutex);
    m_tSlot.Assign(slot);
    m_tPath.Assign(path);
    m_buffer.assign(size_t(bufferFrames) * 2, 0.0f);
    // A repeated Setup replaces the names and buffer but must not list the stream twice.
    if (!m_bSetUp) {
        CScopedLock reg(RegistryLock());
        Registry().push_back(this);
    }
    m_bSetUp = true;
    return true;
}

void CExternalSourceStream::Stop() {
    CScopedLock hold(m_mutex);
    if (!m_bSetUp) return;
    {
        CScopedLock reg(RegistryLock());
        auto& r = Registry();
        r.erase(std::remove(r.begin(), r.end(), this), r.end());
    }
    m_bSetUp = false;
    m_tSlot.Assign("");
    m_tPath.Assign("");
    // Swapping with an empty vector frees the memory; clear() would keep its capacity.
    std::vector<f32>().swap(m_buffer);
}

Snd::SExternalSource CExternalSourceStream::GetSource() const {
    Snd::SExternalSource s;
    if (m_bSetUp) {
        s.uCookie = Snd::HashName(m_tSlot.c_str());
        // Points into this stream, so it holds only until the next Setup or Stop.
        s.pFileName = m_tPath.c_str();
    }
    return s;
}

u32 CExternalSourceStream::RegisteredCount() {
    CScopedLock reg(RegistryLock());
    return u32(Registry().size());
}
