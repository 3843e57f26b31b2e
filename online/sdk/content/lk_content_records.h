#pragma once
// Result records of the content-streaming service's lobby tasks, read from
// type-checked replies field by field. A text longer than its array is kept
// cut to the array's size - 1.
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

class lkTag : public lkTaskResult, public lkSerializable {
public:
    lkTag() = default;
    lkTag(uint64_t first, uint64_t second) : m_first(first), m_second(second) {}

    bool deserialize(lkByteBuffer& buffer) override;
    bool serialize(lkByteBuffer& buffer) const override;
    size_t sizeOf() const override { return sizeof(lkTag); }

    void set(uint64_t first, uint64_t second) {
        m_first = first;
        m_second = second;
    }
    uint64_t getFirst() const { return m_first; }
    uint64_t getSecond() const { return m_second; }

private:
    uint64_t m_first = 0;
    uint64_t m_second = 0;
};

// One stored file.
class lkFileMetaData : public lkTaskResult {
public:
    static constexpr uint32_t kOwnerNameSize = 64;
    static constexpr uint32_t kFileNameSize = 128;
    static constexpr uint32_t kURLSize = 384;
    static constexpr uint32_t kMetaDataSize = 512;
    static constexpr uint32_t kMaxTags = 60;

    lkFileMetaData();

    // Reads the whole record; a reply with more than kMaxTags tags or more
    // than kMetaDataSize metadata bytes is refused.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkFileMetaData); }
    // Every field but the tags zeroed, tag count 0.
    void clear();

    uint64_t m_fileId = 0;
    uint32_t m_firstNumber = 0;
    uint32_t m_secondNumber = 0;
    uint32_t m_fileSize = 0;
    uint64_t m_ownerId = 0;
    char m_ownerName[kOwnerNameSize];
    uint16_t m_fileSlot = 0;
    char m_fileName[kFileNameSize];
    char m_url[kURLSize];
    uint16_t m_category = 0;
    uint8_t m_metaData[kMetaDataSize];
    uint32_t m_metaDataLength = 0;
    uint32_t m_thirdNumber = 0;
    lkTag m_tags[kMaxTags];
    uint32_t m_tagCount = 0;
    uint32_t m_fourthNumber = 0;
    uint64_t m_lastValue = 0;
};

// The lookup by file id: only the URL and the size come back.
class lkSummaryMetaHandler : public lkFileMetaData {
public:
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkSummaryMetaHandler); }
};

// The part URLs of a multi-part transfer.
class lkMultiPartURL : public lkTaskResult {
public:
    static constexpr uint32_t kMaxURLs = 10;
    static constexpr uint32_t kURLSize = 385;

    lkMultiPartURL();
    // A reply with more than kMaxURLs URLs is refused.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMultiPartURL); }

    char m_urls[kMaxURLs][kURLSize];
    uint32_t m_urlCount = 0;
    uint64_t m_fileId = 0;
};

// One transfer URL.
class lkURL : public lkTaskResult {
public:
    static constexpr uint32_t kURLSize = 384;
    static constexpr uint32_t kServerFileNameSize = 128;

    lkURL();
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkURL); }

    char m_url[kURLSize];
    uint16_t m_serverIndex = 0;
    char m_serverFileName[kServerFileNameSize];
    uint64_t m_fileId = 0;
};

// One part of a copy.
class lkPreCopyResult : public lkTaskResult {
public:
    static constexpr uint32_t kURLSize = 384;

    lkPreCopyResult();
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkPreCopyResult); }

    lkURL m_source;
    char m_destination[kURLSize];
    uint32_t m_fileSize = 0;
};

// The caller's record of a live (multi-part) download, filled by the part
// URL task. Reply order: file id (UInt64), expected size (UInt32), final
// part count (Int32, -1 while the stream is live), newest part number
// (Int32), then an array of part URL strings.
class lkLiveStreamRecord : public lkTaskResult {
public:
    static constexpr uint32_t kMaxURLs = 10;
    static constexpr uint32_t kURLSize = 385;

    lkLiveStreamRecord();
    // Refused for more than kMaxURLs URLs or part numbers outside int16.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkLiveStreamRecord); }

    char m_urls[kMaxURLs][kURLSize];
    uint32_t m_urlCount = 0;
    uint64_t m_fileId = 0;
    uint32_t m_expectedSize = 0;
    int16_t m_finalPartCount = -1;
    int16_t m_newestPart = 0;
};
