#include "online/sdk/content/lk_content_interceptors.h"

#include "online/sdk/http/lk_http_wrapper.h"

int32_t lkLiveStreamingInterceptor::read(void* buffer, uint32_t maxSize, uint32_t offset) {
    if (!m_upload) return 0;
    return m_upload->read(buffer, maxSize, offset);
}

uint32_t lkLiveStreamingInterceptor::write(const void* data, uint32_t size) {
    if (!m_download) return 0;
    // Taking nothing makes the wrapper fail the part, so an error body
    // never reaches the caller's interceptor.
    if (m_wrapper && m_wrapper->getHTTPStatusCode() >= 300) return 0;
    return m_download->write(data, size);
}
