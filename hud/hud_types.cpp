#include "hud/hud_types.h"

namespace {

// Payloads are posted as copies: each registers its copy constructor too.
template <class T>
CTypeInfo* RegisterHUDPayload(CTypeInfo& record, const char* name) {
    CTypeInfo* r = RegisterType(record, name, nullptr, 0, &MakeInstance<T>, &DeclareNoFields);
    r->SetCopyFunction(&CopyInstance<T>);
    return r;
}

}  // namespace

CTypeInfo CEventDataHUDGuitarArchive::s_TypeInfo;
CTypeInfo CEventDataHUDVantaPowerArchive::s_TypeInfo;
static CTypeInfo* const s_registerGuitarArchive =
    RegisterHUDPayload<CEventDataHUDGuitarArchive>(CEventDataHUDGuitarArchive::s_TypeInfo,
                                                   "CEventDataHUDGuitarArchive");
static CTypeInfo* const s_registerVantaPowerArchive =
    RegisterHUDPayload<CEventDataHUDVantaPowerArchive>(CEventDataHUDVantaPowerArchive::s_TypeInfo,
                                                       "CEventDataHUDVantaPowerArchive");

namespace HUDNames {

// Built on first use, so that readers registered by other static
// initialisers find them whatever the order of the translation units.
const CFixedString<128>& CloudCategory() {
    static const CFixedString<128> s_name("HUD");
    return s_name;
}

const CFixedString<128>& TotemRefreshKey() {
    static const CFixedString<128> s_name("TotemRefreshTime");
    return s_name;
}

}  // namespace HUDNames
