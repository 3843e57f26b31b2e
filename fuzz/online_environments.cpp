// Downloaded online configurations through the configuration's own
// environment look-up: any bytes are checked, read once into its tables and
// looked up without a fault, and a record it answers is one of its tables'.
#include "game/services/config_download.h"
#include "online/features/online_environments.h"

#include <cstdlib>

namespace {
class CHolder final : public IOnlineConfigDocumentHolder {
public:
    u32 GetState() const override { return COnlineEnvironmentConfig::kStateReady; }
    std::shared_ptr<const XmlDocument> GetDocument() const override { return document; }
    std::shared_ptr<XmlDocument> document;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<u8> bytes(data, data + size);
    CHolder holder;
    holder.document = CConfigDownload::ParseChecked(bytes);
    COnlineEnvironmentConfig config;
    config.SetHolder(&holder);
    const bool ready = config.IsReady();
    if (ready != (holder.document != nullptr)) std::abort();
    const SOnlineEnvironment* first = config.GetEnvironment();
    if (first && first->id >= OnlineService::kEnvironmentCount) std::abort();
    // The same answer again; a document that was read whole is not read again
    // (one that failed to read is tried on every look-up).
    const u32 reads = config.GetReadCount();
    if (config.GetEnvironment() != first) std::abort();
    if (first && config.GetReadCount() != reads) std::abort();
    return 0;
}
