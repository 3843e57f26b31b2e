/*
 * Collects HUD cameras from a list document, then fills in each one from a file named after its
 * id. Listing and reading are separate passes over one fixed array, and a camera whose file cannot
 * be used stays in the list with its default values. Lookups by name search the filled part of
 * that array.
 */
#include "game/config/hud_camera_config.h"

#include "core/log/log.h"
#include "game/config/config_paths.h"

#include <strings.h>

using namespace ConfigXml;

CHUDCameraConfig::CHUDCameraConfig() = default;
CHUDCameraConfig::~CHUDCameraConfig() = default;

void CHUDCameraConfig::LoadHUDCameras() {
    CConfigDocument doc;
    if (doc.Load(kListPath) != CONFIG_OK) return;
    const XmlElement* root = doc.FindRoot("HUDCameras");
    // Marks where this call's cameras begin, so only the new ones have their files read. With 3
    // cameras present and 2 listed, the second loop covers indexes 3 and 4.
    const u32 first = m_uCount;
    for (const XmlElement* e = root ? root->first_node() : nullptr; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !NameIs(e, "HUDCamera")) continue;
        // Once the array is full, further list entries are dropped without a log line.
        if (m_uCount >= kMaxCameras) break;
        SHUDCamera& c = m_cameras[m_uCount++];
        // Resets the slot before use, because LoadCamera passes the values already there as
        // fallbacks.
        c = SHUDCamera();
        CopyText(c.name, Attribute(e, "id"));
    }
    for (u32 i = first; i < m_uCount; ++i) LoadCamera(m_cameras[i]);
}

void CHUDCameraConfig::LoadCamera(SHUDCamera& camera) {
    // The id becomes part of a path, so it is checked before the path is built. A rejected camera
    // can still be found by name.
    if (!ConfigPaths::IsSafeName(camera.name.c_str())) {
        Log::Print(1, "Config", "Camera name \"%s\" is not a file name; its file is not read", camera.name.c_str());
        return;
    }
    CFixedString<260> path;
    path.Format(kCameraPath, camera.name.c_str());
    CConfigDocument doc;
    if (doc.Load(path.c_str()) != CONFIG_OK) return;
    const XmlElement* root = doc.FindRoot("HUDCamera");
    const char* file = path.c_str();
    for (const XmlElement* g = root ? root->first_node() : nullptr; g; g = g->next_sibling()) {
        if (g->type() != rapidxml::node_element || !NameIsNoCase(g, "Game")) continue;
        camera.arrivalTime = ReadDecimal(Attribute(g, "ArrivalTime"), camera.arrivalTime, file);
        // Rows are axes; columns are start position, start rotation, position and rotation. For a
        // = 1, column 2 reads "PosY" into position[1].
        const char* const axes[3][4] = {{"StartPosX", "StartRotX", "PosX", "RotX"},
                                        {"StartPosY", "StartRotY", "PosY", "RotY"},
                                        {"StartPosZ", "StartRotZ", "PosZ", "RotZ"}};
        for (u32 a = 0; a < 3; ++a) {
            camera.startPosition[a] = ReadDecimal(Attribute(g, axes[a][0]), camera.startPosition[a], file);
            camera.startRotation[a] = ReadDecimal(Attribute(g, axes[a][1]), camera.startRotation[a], file);
            camera.position[a] = ReadDecimal(Attribute(g, axes[a][2]), camera.position[a], file);
            camera.rotation[a] = ReadDecimal(Attribute(g, axes[a][3]), camera.rotation[a], file);
        }
        camera.fieldOfView = ReadDecimal(Attribute(g, "FoV"), camera.fieldOfView, file);
        // Only element 1, for two guitars, has an attribute; element 0 stays 0.
        if (const XmlBase* a = NonEmptyAttribute(g, "FoVAdjustment2Players"))
            camera.fieldOfViewAdjustment[1] = ReadDecimal(a, camera.fieldOfViewAdjustment[1], file);
        if (const XmlBase* a = NonEmptyAttribute(g, "ViewportYOffset2Players"))
            camera.viewportYOffset[1] = ReadDecimal(a, camera.viewportYOffset[1], file);
        camera.nearPlane = ReadDecimal(Attribute(g, "NearPlane"), camera.nearPlane, file);
        camera.farPlane = ReadDecimal(Attribute(g, "FarPlane"), camera.farPlane, file);
    }
}

// The first match wins, so a camera appended again under the same name stays hidden behind the
// earlier one. The pointer leads into the object's own array and stays valid when more cameras are
// added.
const SHUDCamera* CHUDCameraConfig::FindHUDCamera(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_uCount; ++i)
        if (strcasecmp(m_cameras[i].name.c_str(), name) == 0) return &m_cameras[i];
    return nullptr;
}
