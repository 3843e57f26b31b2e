#include "online/sdk/content/lk_content_records.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"

#include <cstring>

bool lkTag::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt64(m_first) && buffer.readUInt64(m_second);
}

bool lkTag::serialize(lkByteBuffer& buffer) const {
    return buffer.writeUInt64(m_first) && buffer.writeUInt64(m_second);
}

lkFileMetaData::lkFileMetaData() {
    m_ownerName[0] = '\0';
    std::memset(m_fileName, 0, sizeof(m_fileName));
    m_url[0] = '\0';
    std::memset(m_metaData, 0, sizeof(m_metaData));
}

void lkFileMetaData::clear() {
    m_fileId = 0;
    m_firstNumber = 0;
    m_secondNumber = 0;
    m_fileSize = 0;
    m_ownerId = 0;
    std::memset(m_ownerName, 0, sizeof(m_ownerName));
    m_fileSlot = 0;
    std::memset(m_fileName, 0, sizeof(m_fileName));
    std::memset(m_url, 0, sizeof(m_url));
    m_category = 0;
    std::memset(m_metaData, 0, sizeof(m_metaData));
    m_metaDataLength = 0;
    m_thirdNumber = 0;
    m_tagCount = 0;
    m_fourthNumber = 0;
    m_lastValue = 0;
}

bool lkFileMetaData::deserialize(lkByteBuffer& buffer) {
    clear();
    // Stays at the capacity unless the blob itself is reached.
    m_metaDataLength = kMetaDataSize;
    bool ok = buffer.readUInt64(m_fileId) && buffer.readUInt32(m_firstNumber) && buffer.readUInt32(m_secondNumber) &&
              buffer.readUInt32(m_fileSize) && buffer.readUInt64(m_ownerId) &&
              buffer.readString(m_ownerName, kOwnerNameSize) && buffer.readUInt16(m_fileSlot) &&
              buffer.readString(m_fileName, kFileNameSize) && buffer.readString(m_url, kURLSize) &&
              buffer.readUInt16(m_category);
    if (!ok) return false;
    // A longer blob would leave its tail in the reply and misread the rest.
    if (!buffer.readBlob(m_metaData, m_metaDataLength) || m_metaDataLength > kMetaDataSize) {
        lkLogMessage("lkFileMetaData: metadata refused");
        return false;
    }
    if (!buffer.readUInt32(m_thirdNumber)) return false;
    uint32_t elements = 0;
    ok = buffer.readArrayStart(LK_TYPE_UINT64, elements);
    if (ok && elements / 2 > kMaxTags) {
        lkLogMessage("lkFileMetaData: %u tags", elements / 2);
        ok = false;
    }
    if (ok) {
        const uint32_t tags = elements / 2;
        for (uint32_t i = 0; i < tags && ok; ++i) {
            ok = m_tags[i].deserialize(buffer);
            if (ok) m_tagCount = i + 1;
        }
    }
    buffer.readArrayEnd();
    if (!ok) return false;
    return buffer.readUInt32(m_fourthNumber) && buffer.readUInt64(m_lastValue);
}

bool lkSummaryMetaHandler::deserialize(lkByteBuffer& buffer) {
    clear();
    return buffer.readString(m_url, kURLSize) && buffer.readUInt32(m_fileSize);
}

namespace {

// Reads an array of strings into rows of the given size; false past maxCount.
bool readURLArray(lkByteBuffer& buffer, char* rows, uint32_t rowSize, uint32_t maxCount, uint32_t& count) {
    uint32_t elements = 0;
    bool ok = buffer.readArrayStart(LK_TYPE_STRING, elements);
    if (ok && elements > maxCount) {
        lkLogMessage("content streaming: %u URLs", elements);
        ok = false;
    }
    if (ok) {
        count = elements;
        for (uint32_t i = 0; i < elements && ok; ++i) ok = buffer.readString(rows + size_t(i) * rowSize, rowSize);
    }
    buffer.readArrayEnd();
    return ok;
}

}  // namespace

lkMultiPartURL::lkMultiPartURL() { std::memset(m_urls, 0, sizeof(m_urls)); }

bool lkMultiPartURL::deserialize(lkByteBuffer& buffer) {
    m_urlCount = 0;
    if (!buffer.readUInt64(m_fileId)) return false;
    return readURLArray(buffer, &m_urls[0][0], kURLSize, kMaxURLs, m_urlCount);
}

lkURL::lkURL() {
    m_url[0] = '\0';
    m_serverFileName[0] = '\0';
}

bool lkURL::deserialize(lkByteBuffer& buffer) {
    return buffer.readString(m_url, kURLSize) && buffer.readUInt16(m_serverIndex) &&
           buffer.readString(m_serverFileName, kServerFileNameSize) && buffer.readUInt64(m_fileId);
}

lkPreCopyResult::lkPreCopyResult() { m_destination[0] = '\0'; }

bool lkPreCopyResult::deserialize(lkByteBuffer& buffer) {
    m_destination[0] = '\0';
    m_fileSize = 0;
    return m_source.deserialize(buffer) && buffer.readString(m_destination, kURLSize) &&
           buffer.readUInt32(m_fileSize);
}

lkLiveStreamRecord::lkLiveStreamRecord() { std::memset(m_urls, 0, sizeof(m_urls)); }

bool lkLiveStreamRecord::deserialize(lkByteBuffer& buffer) {
    int32_t finalCount = 0;
    int32_t newest = 0;
    if (!buffer.readUInt64(m_fileId) || !buffer.readUInt32(m_expectedSize) || !buffer.readInt32(finalCount) ||
        !buffer.readInt32(newest))
        return false;
    if (finalCount < -1 || finalCount > INT16_MAX || newest < 0 || newest > INT16_MAX) {
        lkLogMessage("lkLiveStreamRecord: part numbers out of range");
        return false;
    }
    uint32_t count = 0;
    if (!readURLArray(buffer, &m_urls[0][0], kURLSize, kMaxURLs, count)) return false;
    m_urlCount = count;
    m_finalPartCount = int16_t(finalCount);
    m_newestPart = int16_t(newest);
    return true;
}
