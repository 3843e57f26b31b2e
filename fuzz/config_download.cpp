// Deciphered configuration documents: any bytes are checked and parsed
// without a fault, and what is accepted has the root element "Config".
#include "game/services/config_download.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    std::shared_ptr<XmlDocument> doc = CConfigDownload::ParseChecked(bytes);
    if (doc && std::strcmp(doc->first_node()->name(), "Config") != 0) std::abort();
    if (doc && !CConfigDownload::IsPlausibleXml(data, size)) std::abort();
    return 0;
}
