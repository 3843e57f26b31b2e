// The content streaming result records over arbitrary lobby answers. The
// first byte picks the record (bits 0-2); the rest is a type-tagged reply
// body read record after record until one fails. Whatever a record reads,
// its counts and texts must stay within its arrays.
#include "online/sdk/content/lk_content_records.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void CheckText(const char* text, size_t capacity) {
    // strnlen returns the capacity itself when no terminator lies inside the array, so a text may
    // fill all but the last byte.
    if (strnlen(text, capacity) == capacity) abort();
}

void Check(const lkFileMetaData& r) {
    CheckText(r.m_ownerName, sizeof r.m_ownerName);
    CheckText(r.m_fileName, sizeof r.m_fileName);
    CheckText(r.m_url, sizeof r.m_url);
    if (r.m_tagCount > lkFileMetaData::kMaxTags) abort();
}

void Check(const lkMultiPartURL& r) {
    if (r.m_urlCount > lkMultiPartURL::kMaxURLs) abort();
    // Walks the whole array rather than the first m_urlCount entries, so slots the reply never
    // filled must be terminated too.
    for (const auto& url : r.m_urls) CheckText(url, sizeof url);
}

void Check(const lkURL& r) {
    CheckText(r.m_url, sizeof r.m_url);
    CheckText(r.m_serverFileName, sizeof r.m_serverFileName);
}

void Check(const lkPreCopyResult& r) {
    Check(r.m_source);
    CheckText(r.m_destination, sizeof r.m_destination);
}

void Check(const lkLiveStreamRecord& r) {
    // A final part count of -1 is accepted, while the newest part must be zero or more.
    if (r.m_urlCount > lkLiveStreamRecord::kMaxURLs || r.m_finalPartCount < -1 || r.m_newestPart < 0) abort();
    for (const auto& url : r.m_urls) CheckText(url, sizeof url);
}

void Check(const lkTag&) {}

template <class Record>
void ReadAll(lkByteBuffer& buffer) {
    // The cap of 16 ends the loop even if a record reads successfully without consuming anything.
    for (int i = 0; i < 16 && buffer.getUnreadSize() != 0; ++i) {
        Record* record = new Record();
        const bool ok = record->deserialize(buffer);
        // Checked before the result is looked at: a record whose read failed halfway must still
        // keep its counts and texts in bounds.
        Check(*record);
        delete record;
        if (!ok) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const uint32_t length = uint32_t(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(length, true);
    if (length) buffer->writeBytes(data + 1, length);
    // Higher bits are ignored, so 0x0D picks case 5; both 6 and 7 fall to the default.
    switch (data[0] & 7) {
    case 0: ReadAll<lkFileMetaData>(*buffer); break;
    case 1: ReadAll<lkSummaryMetaHandler>(*buffer); break;
    case 2: ReadAll<lkMultiPartURL>(*buffer); break;
    case 3: ReadAll<lkURL>(*buffer); break;
    case 4: ReadAll<lkPreCopyResult>(*buffer); break;
    case 5: ReadAll<lkLiveStreamRecord>(*buffer); break;
    default: ReadAll<lkTag>(*buffer); break;
    }
    return 0;
}
