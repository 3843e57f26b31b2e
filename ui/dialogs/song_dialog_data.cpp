/*
 * Fills the Flash data objects of three kinds of dialog from the record that a request carries.
 * Each filler runs the base fill first and then casts the record to its own struct without a
 * check, so a request must carry the record type that belongs to its data class. The two song
 * fillers also need the primary user's difficulty component; without it, or without a record, the
 * dialog keeps just what the base fill gave it.
 */
#include "ui/dialogs/song_dialog_data.h"

#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/services/festival_access.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "ui/flash/data_binders.h"

#include <cstdio>

using FlashKit::Value;

ENGINE_REGISTER_TYPE(CSongDialogData, &CDialogScaleformData::s_TypeInfo, 0, &MakeInstance<CSongDialogData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTrackDetailDialogData, &CSongDialogData::s_TypeInfo, 0, &MakeInstance<CTrackDetailDialogData>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CExtendedDialogData, &CDialogScaleformData::s_TypeInfo, 0, &MakeInstance<CExtendedDialogData>,
                     &DeclareNoFields);

namespace {

// Indexed by difficulty level, so the order is part of the meaning: 0 is beginner and 4 is
// veteran.
constexpr const char* kDifficultyNames[SongDialogs::kDifficulties] = {"STR_BEGINNER", "STR_ROOKIE", "STR_REGULAR",
                                                                      "STR_ADVANCED", "STR_VETERAN"};
constexpr u32 kTrackIconAsset = 11;
constexpr u32 kTrackKeyKind = 3;
// The listing keeps no icon revision of its own.
constexpr u32 kTrackIconRevision = 0;

// The primary user's difficulty component, or null.
const CPlayerDataDifficulty* PrimaryDifficulty() {
    const CGame* game = CGame::GetInstance();
    const u32 user = game ? game->GetPrimaryUserHandle() : 0xFFFFFFFFu;
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->FindPlayerByUserID(user) : nullptr;
    if (!player) return nullptr;
    for (u32 i = 0; i < player->GetComponentCount(); ++i) {
        const CPlayerData* component = player->GetComponent(i);
        // Types derived from the difficulty component match too, and the first match wins. The
        // test is what makes the cast below valid.
        if (component && component->GetTypeInfo()->IsKindOf(CPlayerDataDifficulty::s_TypeInfo.NameHash()))
            return static_cast<const CPlayerDataDifficulty*>(component);
    }
    return nullptr;
}

// The value is copied out before the lock is released. The index is not checked here, so the
// caller must have tested it against the table size.
u32 ReadLocked(const u32* table, u32 index, CMutex& lock) {
    CScopedLock hold(lock);
    return table[index];
}

void SetText(Value& object, const char* name, const char* text) { object.SetMember(name, Value(text ? text : "")); }

}  // namespace

const char* SongDialogs::DifficultyName(u32 difficulty) {
    // Level 4 gives the last name; 5 and above give empty text instead of reading past the table.
    return difficulty < kDifficulties ? kDifficultyNames[difficulty] : "";
}

CSongDialogData::~CSongDialogData() = default;

void CSongDialogData::FillDataObject(CDialogRequest* request) {
    CDialogScaleformData::FillDataObject(request);
    const CPlayerDataDifficulty* component = PrimaryDifficulty();
    const auto* record = request ? static_cast<const SSongDialogRecord*>(request->record) : nullptr;
    if (!component || !record) return;
    // A component not yet set (-1) has no entry in the tables.
    const i32 level = component->m_iDifficultyLevel;
    // This also bounds the two table reads below: levels 0 to 4 go on, while 5 returns with only
    // the base fields filled.
    if (level < 0 || u32(level) >= SongDialogs::kDifficulties) return;
    const u32 d = u32(level);
    m_dataObject.SetMember("Score", Value::UInt(ReadLocked(record->scores, d, record->scoreLock)));
    SetText(m_dataObject, "Difficulty", SongDialogs::DifficultyName(d));
    m_dataObject.SetMember("Rating", Value::UInt(ReadLocked(record->ratings, d, record->ratingLock)));
    SetText(m_dataObject, "Artist", record->track ? record->track->artist.c_str() : "");

    // The band is the act of the song's set list; a song no festival holds
    // shows empty band and festival texts, not the last dialog's.
    const IFestivalManager* festivals = FestivalAccess::Get();
    // The tests run from left to right, so the set list is read only when there is a track, and an
    // empty set list name is never looked up.
    const CAct* band = festivals && record->track && !record->track->parentSetlist.IsEmpty()
                           ? festivals->FindActBySetlist(record->track->parentSetlist.c_str())
                           : nullptr;
    // A band can only have come from the festival manager, so the manager needs no second null
    // test here.
    const CFestival* festival = band ? festivals->GetFestivalOfAct(band) : nullptr;
    SetText(m_dataObject, "BandName", band ? band->m_szBand.c_str() : "");
    SetText(m_dataObject, "BandLogo", band ? band->m_szLogo.c_str() : "");
    SetText(m_dataObject, "FestivalName", festival ? festival->m_szName.c_str() : "");
    SetText(m_dataObject, "FestivalLogo", festival ? festival->m_szLogo.c_str() : "");
    SetText(m_dataObject, "FestivalLocation", festival ? festival->m_szLocation.c_str() : "");
}

CTrackDetailDialogData::~CTrackDetailDialogData() = default;

void CTrackDetailDialogData::FillDataObject(CDialogRequest* request) {
    CDialogScaleformData::FillDataObject(request);
    const auto* record = request ? static_cast<const STrackDetailRecord*>(request->record) : nullptr;
    // The component only has to exist; the difficulty shown further down comes from the record,
    // not from the player's current level.
    if (!PrimaryDifficulty() || !record || !record->track) return;
    const STrackRecord& track = *record->track;
    Value item;
    CScaleformManager::CreateObject(&m_uMovieId, &item, kItemClass);
    SetText(item, "m_sBandName", track.artist.c_str());
    SetText(item, "m_sSongTitle", track.trackname.c_str());
    CFixedString<32> key;
    ContentKeyName::Make(key, kTrackKeyKind, track.id);
    CFixedString<260> location;
    ContentLocation::Build(location, kTrackIconAsset, u32(track.id), 0, key, kTrackIconRevision);
    char icon[260];
    // The prefix takes 6 of the 260 bytes and the terminator 1, so up to 253 characters of the
    // location fit; snprintf cuts off the rest.
    std::snprintf(icon, sizeof icon, "img://%s", location.c_str());
    SetText(item, "m_sIcon", icon);
    item.SetMember("m_uIntensity", Value::UInt(track.intensity));
    SetText(item, "m_sDifficulty", SongDialogs::DifficultyName(record->difficulty));
    item.SetMember("m_uScore", Value::UInt(record->score));
    item.SetMember("m_uLeaderboardRank", Value::UInt(record->leaderboardRank));
    item.SetMember("m_uCrowdRating", Value::UInt(record->crowdRating));
    // Attached once its members are set, so the data object is not handed a half-filled item.
    m_dataObject.SetMember("trackDetail", item);
}

CExtendedDialogData::~CExtendedDialogData() = default;

void CExtendedDialogData::FillDataObject(CDialogRequest* request) {
    CDialogScaleformData::FillDataObject(request);
    const auto* record = request ? static_cast<const SExtendedDialogRecord*>(request->record) : nullptr;
    if (!record) return;
    // An empty subtitle or icon is not written at all, which leaves that member as the base fill
    // left it. The song dialog differs: it writes empty text over its band and festival members.
    if (!record->subtitle.IsEmpty()) SetText(m_dataObject, "SubtitleText", record->subtitle.c_str());
    if (!record->iconUrl.IsEmpty()) SetText(m_dataObject, "IconURL", record->iconUrl.c_str());
}
