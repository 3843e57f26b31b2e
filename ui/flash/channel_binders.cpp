/*
 * Installs the functions a movie calls about channels, giving each name the kind of handler its
 * answer needs: one that keeps a published record, one that follows a cloud configuration value,
 * one that runs a plain function, or the base handler. BindChannel chooses by name and passes the
 * new handler to the data binder together with the movie and the target object.
 */
#include "ui/flash/channel_binders.h"

#include "game/services/game_data.h"
#include "ui/cached_cloud_config.h"
#include "ui/flash/menu_binder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

using FlashKit::CallParams;
using FlashKit::Value;

namespace {
// The front end's bit of the channel-change lock word.
constexpr u32 kFrontEndChannelLock = 1;

void EnableChannelChanging(const CallParams& p) {
    // With any other number of arguments the lock word is left as it is.
    if (p.uArgCount != 1) return;
    CGameData* data = CGameData::Get();
    if (!data) return;
    // Enabled clears the front end's lock bit; disabled sets it.
    data->SetBlockBits(p.pArgs[0].GetBool() ? 0 : 1, kFrontEndChannelLock, CGameData::kChannelChangeLockMask);
}

bool IsDateTimeFunction(const char* name) {
    for (const char* n : {"ExtGetTrackOnChannel", "ExtGetSecondsFromStartOfCurrentContent", "ExtGetContentDuration",
                          "ExtGetTimeRemaining"})
        if (std::strcmp(n, name) == 0) return true;
    return false;
}
}  // namespace

CScaleformOnboardingChannelHandler::CScaleformOnboardingChannelHandler()
    : CScaleformFunctionHandler("ExtGetInitialOnboardingChannelID"), m_pConfig(CachedCloudConfig::Get()) {
    // When the listener could not be added the pointer is dropped, so the destructor does not try
    // to remove it.
    if (m_pConfig && !m_pConfig->AddListener(this, kKey, true)) m_pConfig = nullptr;
}

CScaleformOnboardingChannelHandler::~CScaleformOnboardingChannelHandler() {
    // Only while the configuration it listens to is still the game's.
    if (m_pConfig && CachedCloudConfig::Peek() == m_pConfig) m_pConfig->RemoveListener(this, kKey);
    m_pConfig = nullptr;
}

void CScaleformOnboardingChannelHandler::OnCloudConfigValue(const char* value) {
    if (!value || !*value) return;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long id = std::strtol(value, &end, 10);
    // Text without digits or a number outside i32 keeps the previous id. Text after the digits is
    // ignored: "12abc" gives 12. The INT bounds matter where long has 64 bits.
    if (end == value || errno == ERANGE || id < INT_MIN || id > INT_MAX) return;
    m_iChannelId = i32(id);
}

void CScaleformOnboardingChannelHandler::Call(const CallParams& p) {
    // Answers 0 until a configuration value has been read successfully.
    if (p.pResult) p.pResult->SetInt(m_iChannelId);
}

void ChannelBinders::BindChannel(const u32* movieId, const Value& target) {
    for (const char* name : {"ExtGetChannel", "ExtRequestChannelChange", "ExtGetTrackOnChannel",
                             "ExtGetInitialOnboardingChannelID", "ExtEnableChannelChanging",
                             "ExtGetSecondsFromStartOfCurrentContent", "ExtGetContentDuration", "ExtGetTimeRemaining"}) {
        CScaleformFunctionHandler* handler = nullptr;
        // Names that match none of these tests, such as "ExtGetChannel", end up with the base
        // handler.
        if (IsDateTimeFunction(name))
            handler = new CScaleformDateTimeHandler(name, kDateTimePublishName, DateTimeEvents::kForcePublish);
        else if (std::strcmp(name, "ExtRequestChannelChange") == 0)
            handler = new CScaleformChannelChangeHandler(name, CGameponentRivalsArenaData::kPublishName, nullptr);
        else if (std::strcmp(name, "ExtGetInitialOnboardingChannelID") == 0)
            handler = new CScaleformOnboardingChannelHandler();
        else if (std::strcmp(name, "ExtEnableChannelChanging") == 0)
            handler = new CScaleformPlainHandler(name, &EnableChannelChanging);
        else
            handler = new CScaleformFunctionHandler(name);
        CScaleformDataBinder::Install(movieId, target, name, handler);
    }
}

void ChannelBinders::BindContentTracks(const u32* movieId, const Value& target) {
    CScaleformDataBinder::Install(movieId, target, "ExtGetTracksOverlappingCurrentContent");
}
