// Remote file paths: any text opens a remote file whose name has no
// separator and fits its string, and any query keeps at most four pairs
// with keys and values cut to their strings and free of the separators.
#include "online/clients/remote_file_query.h"
#include "online/clients/remote_file_system.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the store.
    const bool userStorage = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    SRemoteQuery query;
    RemoteFileQuery::Split(text.c_str(), query);
    if (query.uCount > SRemoteQuery::kMaxPairs) std::abort();
    for (u32 i = 0; i < query.uCount; ++i) {
        const CString& key = query.aPairs[i].tKey;
        const CString& value = query.aPairs[i].tValue;
        if (key.Length() > 31 || value.Length() > 63) std::abort();
        if (std::strchr(key.c_str(), '&') || std::strchr(key.c_str(), '=') || std::strchr(value.c_str(), '&'))
            std::abort();
        if (key.IsEmpty() && value.IsEmpty() && std::strchr(text.c_str(), '=') == nullptr) std::abort();
    }
    SRemoteFileParams params;
    if (RemoteFileQuery::Parse(text.c_str(), userStorage, params) > query.uCount) std::abort();
    if (!userStorage && !params.bCache) std::abort();  // no cache key for the content store

    Pointer<CRemoteFileSystem> fs(new CRemoteFileSystem(userStorage, nullptr));
    Pointer<IFileHandle> handle;
    fs->Open(handle, text.c_str());
    auto* file = dynamic_cast<CRemoteFile*>(handle.Get());
    if (!file) std::abort();
    const char* name = file->GetFileName();
    if (std::strlen(name) > 259 || std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, '?'))
        std::abort();
    if (!userStorage && file->GetParams().bCache) std::abort();
    return 0;
}
