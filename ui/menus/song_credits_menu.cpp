/*
 * Shows the credits text of one song, taken from the configuration file in its asset batch.
 * SetTrack stores the batch and the display strings; Update then polls the batch, reads the
 * configuration once it is loaded and hands the text to the Flash movie until the movie accepts
 * it. A failed batch shows an error text instead and is released. Leaving the menu drops the
 * parsed record and cancels the batch but keeps the reference to it.
 */
#include "ui/menus/song_credits_menu.h"

#include "core/platformhooks/platform_hooks.h"
#include "core/type/field_descriptor.h"
#include "game/config/config_document.h"
#include "game/config/track_listing.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu_system.h"

#include <strings.h>

ENGINE_REGISTER_TYPE(CSongCreditsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongCreditsMenu>, &DeclareNoFields);

using FlashKit::Value;

namespace {

// The last path element is the configuration's name (ASCII case ignored).
bool NamesConfig(const char* path) {
    if (!path) return false;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return strcasecmp(name, CSongCreditsMenu::kConfigName) == 0;
}

struct SConfigSearch {
    CFixedString<260> found;
    void Visit(const Pointer<CAssetArchive>& archive, u32) {
        // The first hit wins: once a path is found, visits to the remaining archives return at
        // once.
        if (!found.IsEmpty() || !archive) return;
        const u32 count = archive->GetChildCount();
        for (u32 i = 0; i < count; ++i) {
            Pointer<CAsset> child = archive->GetChild(i);
            if (child && NamesConfig(child->GetPath())) {
                found.Assign(child->GetPath());
                return;
            }
        }
    }
};

// A hook the platform does not supply counts as idiom 0 or as no external display, so with neither
// hook the details stay hidden.
bool ShowsTrackDetails() {
    const SPlatformShell& shell = Platform::GetShell();
    const i32 idiom = shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
    const bool external = shell.isExternalDisplayActive && shell.isExternalDisplayActive();
    return idiom != 0 || external;
}

}  // namespace

CSongCreditsMenu::~CSongCreditsMenu() {
    m_pSongBatch.Reset();
    DestroyTrackConfig();
    delete m_pTrackListing;
}

void CSongCreditsMenu::SetTrack(const BatchPtr& batch, const char* bandName, const char* songTitle,
                                const char* icon) {
    m_pSongBatch = batch;
    // Update reads a configuration only while the record is null, so the old one has to go here or
    // the new song would show the previous credits. The shown flag is cleared for the same reason.
    DestroyTrackConfig();
    m_bCreditsShown = 0;
    m_szBandName.Assign(bandName ? bandName : "");
    m_szSongTitle.Assign(songTitle ? songTitle : "");
    m_szIcon.Assign(icon ? icon : "");
}

void CSongCreditsMenu::SetCreditsText(const char* text) {
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    const Value arg(text ? text : "");
    Value result;
    flash->GetMemberObject().Invoke("setCreditsText", &result, &arg, 1);
    // Only a boolean true from the movie counts as shown. Any other result leaves the flag at 0,
    // and Update sends the text again on the next frame.
    m_bCreditsShown = result.GetType() == FlashKit::VT_Boolean && result.GetBool() ? 1 : 0;
}

void CSongCreditsMenu::DestroyTrackConfig() {
    if (m_pTrackConfig) CTrackListing::DeleteTrackRecord(m_pTrackConfig);
    m_pTrackConfig = nullptr;
}

// Needs a batch, which Update checks before calling. The result is empty when no archive holds the
// configuration.
CFixedString<260> CSongCreditsMenu::FindConfigPath() {
    SConfigSearch search;
    m_pSongBatch->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&search, &SConfigSearch::Visit),
                                 0);
    return search.found;
}

STrackRecord* CSongCreditsMenu::ReadTrackConfig(const char* path) {
    // The batch closes its archive once loaded, so the file is read from
    // the asset it left; a path with no such asset is opened as a file.
    Pointer<CGenericFileContainer> file;
    if (path && *path && CAssetManager::Exists()) file = CAssetManager::Get()->FindGenericFileDirect(path);
    if (!file) {
        if (!m_pTrackListing) m_pTrackListing = new CTrackListing();
        return m_pTrackListing->AddTrack("na", path);
    }
    STrackRecord* record = CTrackListing::CreateTrackRecord("na");
    record->configPath.Assign(path);
    CConfigDocument doc;
    // A failed parse still returns the record, just without the configuration's values. As it is
    // not null, Update does not parse the file again on each frame.
    if (doc.Parse(file->GetBuffer(), size_t(file->GetSize()), path) == CONFIG_OK)
        record->ReadConfig(doc.FindRoot("Track"));
    return record;
}

void CSongCreditsMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (!m_pSongBatch) return;
    const i32 status = m_pSongBatch->GetStatus();
    if (status == CAssetManager::STATE_CREATED || (status >= 4 && status <= 8)) {
        // Released at once, so the error is shown only once.
        SetCreditsText(kErrorText);
        m_pSongBatch.Reset();
        return;
    }
    // Any status that is neither loaded nor one of the failures above means waiting for a later
    // frame.
    if (status != CAssetManager::STATE_LOADED) return;
    if (!m_pTrackConfig) {
        const CFixedString<260> path = FindConfigPath();
        DestroyTrackConfig();
        m_pTrackConfig = ReadTrackConfig(path.c_str());
    }
    if (!m_bCreditsShown && m_pTrackConfig) SetCreditsText(m_pTrackConfig->credits.c_str());
}

void CSongCreditsMenu::PopulateOptions(i32) {
    if (!ShowsTrackDetails()) return;
    CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    Value details;
    // The movie's own details object is fetched, filled in and passed back to it, so nothing is
    // sent when the movie has no such object.
    if (!flash->GetMember("m_trackDetails", &details) || !details.IsObject()) return;
    details.SetMember("m_sBandName", Value(m_szBandName.c_str()));
    details.SetMember("m_sSongTitle", Value(m_szSongTitle.c_str()));
    details.SetMember("m_sIcon", Value(m_szIcon.c_str()));
    flash->GetMemberObject().Invoke("setTrackDetails", nullptr, &details, 1);
}

void CSongCreditsMenu::SetupLegend(i32) {
    ClearLegend();
    AddLegendItem("2", "STR_BACK");
}

void CSongCreditsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kNext) {
        if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) flash->GetMemberObject().Invoke("scrollDown");
        // Cleared even without a live movie, so the base class never receives the scroll inputs as
        // next or previous.
        input->code = SMenuInput::kNone;
    } else if (input && input->code == SMenuInput::kPrevious) {
        if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) flash->GetMemberObject().Invoke("scrollUp");
        input->code = SMenuInput::kNone;
    }
    CMenu::HandleInput(input, player, touch);
}

void CSongCreditsMenu::OnExit(CMenu* toMenu, i32 player) {
    // Frees only the parsed record. If the menu is updated again with a loaded batch, Update reads
    // the configuration anew.
    DestroyTrackConfig();
    if (m_pSongBatch) {
        // A queued batch is finished by the loader once it looks again; one
        // loading stops at its next item. The batch stays referenced.
        if (m_pSongBatch->CancelUnsubmitted()) {
            if (CAssetManager::Exists()) CAssetManager::Get()->WakeLoader();
        } else {
            m_pSongBatch->Cancel();
        }
    }
    CMenu::OnExit(toMenu, player);
}
