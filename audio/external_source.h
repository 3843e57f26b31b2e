#pragma once
// A streamed source handed to an engine event as one of its external
// sources (track previews, stems, video sound). Set-up streams are kept in
// the audio system's registry until stopped.
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "platform/sound/sound_types.h"

#include <vector>

class CExternalSourceStream {
public:
    CExternalSourceStream() = default;
    // Stops, then destroys and frees the stream.
    virtual void Release();
    virtual ~CExternalSourceStream() = default;
    // slot: the bank's source name; path: the file the engine opens.
    virtual bool Setup(const char* slot, const char* path, u32 bufferFrames);
    virtual void Stop();

    bool IsSetUp() const { return m_bSetUp; }
    Snd::SExternalSource GetSource() const;
    size_t GetBufferSize() const { return m_buffer.size(); }

    static u32 RegisteredCount();

private:
    CMutex m_mutex;
    bool m_bSetUp = false;
    CFixedString<64> m_tSlot;
    CFixedString<260> m_tPath;
    std::vector<f32> m_buffer;
};
