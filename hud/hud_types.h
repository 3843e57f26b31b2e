#pragma once
// The HUD's own event payloads (the view-archive and vanta-power archive
// events carry them) and the names its cloud-configuration readers use.
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/payload/payload_records.h"

class CEventDataHUDGuitarArchive : public IObject {
    ENGINE_TYPE(CEventDataHUDGuitarArchive)
public:
    CFixedString<128> m_szArchiveName;
    i32 m_iHighwayId = -1;
    i32 m_iRole = -1;
    ContentHandle m_tContent;
};

class CEventDataHUDVantaPowerArchive : public IObject {
    ENGINE_TYPE(CEventDataHUDVantaPowerArchive)
public:
    i32 m_iRole = -1;
    i32 m_iVantaPowerId = 0;
};

namespace HUDNames {
// The cloud-configuration category of the HUD's listeners, "HUD".
const CFixedString<128>& CloudCategory();
// Its child with the totem refresh time in seconds, "TotemRefreshTime".
const CFixedString<128>& TotemRefreshKey();
}  // namespace HUDNames
