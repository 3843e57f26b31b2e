// String tables come from data and downloads: the ".lie" reader (and the
// XML one behind the same entry) must refuse anything it cannot hold.
#include "storage/localisation.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    CLocalisation::Entries entries;
    CLocalisation::ParseLie(data, size, entries);
    static CLocalisation* table = [] {
        auto* t = new CLocalisation();
        t->RegisterTable("fuzz");
        return t;
    }();
    if (table->ParseIntoTable("fuzz", data, size) == LOC_OK) {
        table->Translate("STR_OK");
        table->Translate("PLT_BACK");
    }
    return 0;
}
