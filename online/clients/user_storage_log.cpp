/*
 * Collects formatted log lines in one of two fixed buffers while the other may still be read by an
 * unfinished file write. LogLine appends and calls Flush when a line does not fit; Update releases
 * a finished write and makes the timed flush. At most one write is outstanding, and the buffer
 * index, used count, file number and pending request change under m_tLock. Flush, SwitchBuffer and
 * CompleteWrite take no lock themselves and rely on the caller holding it.
 */
#include "online/clients/user_storage_log.h"

#include "core/log/log.h"
#include "core/memory/mem.h"
#include "online/time_provider.h"
#include "storage/fs/file_system_manager.h"

#include <chrono>
#include <cstdio>
#include <cstring>

const RegistryTypeInfo CUserStorageLog::kKey{"CUserStorageLogRef_featureTypeInfo"};

CUserStorageLog::CUserStorageLog() = default;

CUserStorageLog::~CUserStorageLog() { Shutdown(); }

CUserStorageLog* CUserStorageLog::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CUserStorageLog*>(r->GetFeature(kKey)) : nullptr;
}

CTimeValue CUserStorageLog::Now() const {
    if (m_pClock) return m_pClock->GetTime();
    using namespace std::chrono;
    return CTimeValue::FromMs(i64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
}

void CUserStorageLog::Initialise(IAllocPool*) {
    {
        CScopedLock hold(m_tLock);
        IAllocPool* heap = Mem::DefaultHeap();
        for (char*& buffer : m_apBuffers)
            if (!buffer) buffer = static_cast<char*>(Mem::AllocFromHeap(kBufferBytes, heap));
        // The buffer index and file number are not reset, so a start after Shutdown goes on with
        // the file number reached before.
        m_uUsed = 0;
        m_tLastFlushTime = Now();
    }
    m_bBound = Log::SetChannelSink(kChannel, LogSink(this, &CUserStorageLog::LogLine));
}

void CUserStorageLog::Shutdown() {
    // The sink goes first so that no new line is sent to buffers about to be freed.
    if (m_bBound) {
        Log::ClearChannelSink(kChannel);
        m_bBound = false;
    }
    CScopedLock hold(m_tLock);
    // The write reads its buffer until it is done: wait for it before the
    // buffers go.
    if (m_pPendingWrite) {
        m_pPendingWrite->Wait();
        m_pPendingWrite.Reset();
        m_uBufferBeingWritten = kNoBuffer;
    }
    IAllocPool* heap = Mem::DefaultHeap();
    for (char*& buffer : m_apBuffers) {
        if (buffer) Mem::FreeFromHeap(buffer, heap);
        buffer = nullptr;
    }
    m_uUsed = 0;
}

void CUserStorageLog::LogLine(const char* tag, const char* text) {
    if (!tag) tag = "";
    if (!text) text = "";
    SDateTime clock;
    Now().ToClock(clock);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d%s > ", clock.year, clock.month, clock.day,
                  clock.hour, clock.minute, clock.second, "Z");

    CScopedLock hold(m_tLock);
    if (!m_apBuffers[0] || !m_apBuffers[1]) return;
    // The 4 covers two brackets, a space and the terminator. A 23-character stamp with tag "Net"
    // and text "up" needs 32 bytes and adds 31 to m_uUsed, so the next line overwrites the
    // terminator.
    const size_t needed = std::strlen(stamp) + std::strlen(tag) + std::strlen(text) + 4;
    if (kBufferBytes - m_uUsed < needed) Flush(true);
    const u32 space = kBufferBytes - m_uUsed;
    // snprintf returns the length the whole line would have had, so a cut line counts as space -
    // 1. m_uUsed thus stays below kBufferBytes and the subtractions above cannot wrap.
    const int written = std::snprintf(m_apBuffers[m_uCurrentBuffer] + m_uUsed, space, "%s[%s] %s", stamp, tag, text);
    if (written <= 0) return;
    // A line longer than a whole buffer (a very long tag) is cut at its end.
    m_uUsed += u32(written) < space ? u32(written) : space - 1;
}

void CUserStorageLog::SwitchBuffer() {
    m_uCurrentBuffer ^= 1u;
    m_uUsed = 0;
    // The number stops at 10, so later full buffers all use the name UserLog10.txt.
    if (m_uFileNumber <= kMaxFileNumber - 1) ++m_uFileNumber;
}

void CUserStorageLog::Flush(bool switchBuffer) {
    CFixedString<260> name;
    name.Format("%s/%s%d.txt", m_szLogDirectory.c_str(), "UserLog", int(m_uFileNumber));
    // With a write outstanding, a timed flush returns without touching m_tLastFlushTime, so Update
    // tries again on each call until the write is done.
    if (m_pPendingWrite) {
        if (!switchBuffer) return;
        if (m_uCurrentBuffer == m_uBufferBeingWritten)
            SwitchBuffer();
        else
            m_uUsed = 0;  // the other buffer is still being written: these lines are dropped
        return;
    }
    FileSystemManager* fs = m_pFileSystem ? m_pFileSystem : FileSystemManager::Get();
    if (fs) {
        // The buffer is handed over from its start, so a second timed flush sends the earlier
        // lines again under the same file name, followed by the new ones.
        fs->WriteFile(m_pPendingWrite, name.c_str(), SFileBuffer{m_apBuffers[m_uCurrentBuffer], m_uUsed}, 0, 0,
                      m_uUsed);
        if (m_pPendingWrite) m_uBufferBeingWritten = m_uCurrentBuffer;
    }
    if (switchBuffer) SwitchBuffer();
    m_tLastFlushTime = Now();
}

void CUserStorageLog::CompleteWrite() {
    if (!m_pPendingWrite || !m_pPendingWrite->IsComplete()) return;
    m_pPendingWrite.Reset();
    m_uBufferBeingWritten = kNoBuffer;
}

void CUserStorageLog::Update(f32) {
    CScopedLock hold(m_tLock);
    CompleteWrite();
    if (!m_apBuffers[0]) return;
    if (CTimeValue::Subtract(Now(), m_tLastFlushTime).GetSeconds() > kFlushSeconds) Flush(false);
}

bool CUserStorageLog::IsWritePending() const {
    CScopedLock hold(m_tLock);
    return m_pPendingWrite.Get() != nullptr;
}

void CUserStorageLog::SetLogDirectory(const char* directory) {
    CScopedLock hold(m_tLock);
    m_szLogDirectory.Assign(directory ? directory : "");
}

u32 CUserStorageLog::GetCurrentBuffer() const {
    CScopedLock hold(m_tLock);
    return m_uCurrentBuffer;
}
u32 CUserStorageLog::GetBufferBeingWritten() const {
    CScopedLock hold(m_tLock);
    return m_uBufferBeingWritten;
}
u32 CUserStorageLog::GetUsed() const {
    CScopedLock hold(m_tLock);
    return m_uUsed;
}
u32 CUserStorageLog::GetFileNumber() const {
    CScopedLock hold(m_tLock);
    return m_uFileNumber;
}
CTimeValue CUserStorageLog::GetLastFlushTime() const {
    CScopedLock hold(m_tLock);
    return m_tLastFlushTime;
}
std::string CUserStorageLog::CopyCurrent() const {
    CScopedLock hold(m_tLock);
    const char* b = m_apBuffers[m_uCurrentBuffer];
    return b ? std::string(b, m_uUsed) : std::string();
}
