// Agreement documents as the content server sends them: kept, parsed and
// asked for their version and every language's texts in every region.
#include "ui/frontend/eula_document.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 1u << 16) return 0;
    CEulaDocument document;
    SDownloadData bytes;
    bytes.pData = data;
    bytes.uSize = size;
    document.OnDownloadComplete(0, bytes);
    (void)document.GetVersion();
    for (u32 language : {0u, 5u, 7u, 0x10005u, 16u})
        for (i32 region : {1, 2, 3}) {
            (void)CEulaDocument::ValueOf(document.FindLanguage(language));
            (void)CEulaDocument::ValueOf(document.FindExtrasLanguage(language, region));
        }
    return 0;
}
