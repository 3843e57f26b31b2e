#pragma once
// Bodies of content transfers move through these interfaces instead of
// whole buffers. The HTTP wrapper calls them from its worker thread.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkHTTPWrapper;

class lkUploadInterceptor {
public:
    virtual ~lkUploadInterceptor() = default;
    // Fills at most maxSize bytes of the body from offset (the bytes sent so
    // far); 0 ends the body, a negative count fails the transfer.
    virtual int32_t read(void* buffer, uint32_t maxSize, uint32_t offset) = 0;
};

class lkDownloadInterceptor {
public:
    virtual ~lkDownloadInterceptor() = default;
    // Told the response length before the first write; false stops the transfer.
    virtual bool begin(uint32_t /*contentLength*/, bool /*lengthUnknown*/) { return true; }
    // Returns the bytes taken; fewer than size fails the transfer.
    virtual uint32_t write(const void* data, uint32_t size) = 0;
};

// Stands between the wrapper and the caller's interceptors in multi-part
// transfers, so that an error body never reaches the caller.
class lkLiveStreamingInterceptor : public lkUploadInterceptor, public lkDownloadInterceptor, public lkAllocated {
public:
    explicit lkLiveStreamingInterceptor(lkHTTPWrapper* wrapper) : m_wrapper(wrapper) {}
    ~lkLiveStreamingInterceptor() override = default;

    int32_t read(void* buffer, uint32_t maxSize, uint32_t offset) override;
    uint32_t write(const void* data, uint32_t size) override;

    void setUploadInterceptor(lkUploadInterceptor* inner) { m_upload = inner; }
    void setDownloadInterceptor(lkDownloadInterceptor* inner) { m_download = inner; }
    lkUploadInterceptor* getUploadInterceptor() const { return m_upload; }
    lkDownloadInterceptor* getDownloadInterceptor() const { return m_download; }

private:
    lkHTTPWrapper* m_wrapper;
    lkUploadInterceptor* m_upload = nullptr;
    lkDownloadInterceptor* m_download = nullptr;
};
