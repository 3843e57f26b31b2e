/*
 * Keeps two lists of timed lines and, while a song runs, sends the movie the line due at the
 * current game time. Binding subscribes to the mode's events: the start of a load adds the movie
 * member, the loaded archive fills both lists and turns on the song events, and unloading undoes
 * all of this. The song events then set the two flags Update reads, whether a song runs and which
 * list applies. Song events are subscribed only after the lists are filled.
 */
#include "ui/frontend/game_ui_subtitles.h"

#include "core/event/event_manager.h"
#include "core/xml/xml_memory_parse.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "storage/asset/asset_manager.h"
#include "ui/frontend/game_ui_member.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

using FlashKit::Value;

namespace {
using Handler = void (CGameUISubtitles::*)(u32, u32, u32, uptr);
struct SHandler {
    const char* name;
    Handler fn;
};

// Both directions walk the same table, so whatever was subscribed is also what gets unsubscribed.
void Subscribe(CGameUISubtitles* self, const SHandler* handlers, u32 count, bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    for (u32 i = 0; i < count; ++i) {
        if (on)
            events.Subscribe(handlers[i].name, EventDelegate(self, handlers[i].fn));
        else
            events.Unsubscribe(handlers[i].name, EventDelegate(self, handlers[i].fn));
    }
}

// A number that does not read leaves the default.
f32 Number(const rapidxml::xml_node<char>* node, const char* name, f32 fallback) {
    const rapidxml::xml_attribute<char>* a = node->first_attribute(name);
    if (!a) return fallback;
    const char* text = a->value();
    // The end is taken from the attribute's size, so the read does not depend on a terminator.
    const char* end = text + a->value_size();
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first: " +2.5" reads as 2.5.
    if (text < end && *text == '+') ++text;
    f32 value = 0.0f;
    const auto [at, error] = std::from_chars(text, end, value);
    // Text after the number is ignored, so "2.5s" gives 2.5, while "abc" or a value out of range
    // gives the fallback.
    return error == std::errc() && at != text ? value : fallback;
}
}  // namespace

// The delegates hold this object, so they must be gone before it is. After OnUnbind both calls
// return at once.
CGameUISubtitles::~CGameUISubtitles() {
    SubscribeSong(false);
    SubscribeMode(false);
    m_positive.count = m_negative.count = 0;
}

void CGameUISubtitles::SubscribeMode(bool on) {
    static const SHandler kHandlers[] = {
        {"EVENT_GAMEMODE_VIREDAROZAZ_LOAD_STARTED", &CGameUISubtitles::OnLoadStarted},
        {"EVENT_GAMEMODE_VIREDAROZAZ_ARCHIVE_LOADED", &CGameUISubtitles::OnArchiveLoaded},
        {"EVENT_GAMEMODE_VIREDAROZAZ_UNLOADED", &CGameUISubtitles::OnUnloaded},
    };
    // The flag makes repeated calls harmless, which lets OnUnbind and the destructor both switch
    // off.
    if (on == m_bModeEvents) return;
    m_bModeEvents = on;
    Subscribe(this, kHandlers, 3, on);
}

void CGameUISubtitles::SubscribeSong(bool on) {
    static const SHandler kHandlers[] = {
        {"EVENT_SETLIST_STARTED", &CGameUISubtitles::OnPositive},
        {"EVENT_SETLIST_FINISHED", &CGameUISubtitles::OnSetlistFinished},
        {"EVENT_SONG_BEGIN", &CGameUISubtitles::OnSongBegin},
        {"EVENT_SONG_END", &CGameUISubtitles::OnSongEnd},
        {"EVENT_VIDEO_TRANSITION_ON_POSITIVE", &CGameUISubtitles::OnPositive},
        {"EVENT_VIDEO_TRANSITION_ON_NEGATIVE", &CGameUISubtitles::OnNegative},
        {"EVENT_GAMEPLAY_HAS_PAUSED", &CGameUISubtitles::OnPaused},
        {"EVENT_GAMEPLAY_HAS_UNPAUSED", &CGameUISubtitles::OnPaused},
    };
    // A second setlist of the same mode must not hear each event twice.
    if (on == m_bSongEvents) return;
    m_bSongEvents = on;
    // The number must match the rows of the table: a row added without raising it is never
    // subscribed.
    Subscribe(this, kHandlers, 8, on);
}

void CGameUISubtitles::OnBound() { SubscribeMode(true); }

void CGameUISubtitles::OnUnbind() {
    // The song events too: they reach a movie that is going.
    SubscribeSong(false);
    SubscribeMode(false);
    // Clearing the flag lets the next load start add a member again.
    m_bMemberAdded = false;
    m_bSongRunning = false;
}

void CGameUISubtitles::Show(bool visible) {
    const Value arg(visible);
    GameUIMember::Call(member, "show", &arg, 1);
}

// Removes only a member that OnLoadStarted added, and a second call does nothing.
void CGameUISubtitles::RemoveMember() {
    if (!m_bMemberAdded) return;
    GameUIMember::Remove(&movieId, member);
    m_bMemberAdded = false;
}

void CGameUISubtitles::OnLoadStarted(u32, u32, u32, uptr) {
    // One object per load: a second start would leave the first in the movie.
    if (!m_bMemberAdded) m_bMemberAdded = GameUIMember::Add(&movieId, scaleformObject.c_str(), member);
    Show(false);
}

// Returns the table's own lower-case spelling, so "FR" and "fr" build the same path; "pt" or null
// gives "en".
const char* CGameUISubtitles::LanguageFolder(const char* code) {
    for (const char* folder : {"de", "es", "fr", "it"})
        if (code && !strcasecmp(code, folder)) return folder;
    return "en";
}

void CGameUISubtitles::LoadFile(const char* track, SSubtitleSet& set) {
    // Emptied before the lookup, so a missing file leaves no lines of the previous setlist behind.
    set.count = 0;
    const CGame* game = CGame::GetInstance();
    char path[520];
    std::snprintf(path, sizeof path, "%s%s/%s.xml", m_folder.c_str(),
                  LanguageFolder(game ? game->GetLanguageCode() : nullptr), track);
    // The setlist's archive brought the files; nothing is loaded here.
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    // The pointer holds the file until parsing ends. The lines are copied into the set, so nothing
    // refers to the file afterwards.
    Pointer<CGenericFileContainer> file = assets ? assets->FindGenericFileDirect(path) : Pointer<CGenericFileContainer>();
    if (!file || !file->GetBuffer() || !file->GetSize()) return;
    ParseFile(file->GetBuffer(), file->GetSize(), set);
}

bool CGameUISubtitles::ParseFile(const char* bytes, u32 size, SSubtitleSet& out) {
    out.count = 0;
    if (!bytes || !size) return false;
    XmlDocument doc;
    // The copy is parsed: the file's bytes stay as the asset manager holds them.
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) return false;
    // The first node may be a declaration or a comment, so the search goes on to the first
    // element.
    const rapidxml::xml_node<char>* root = doc.first_node();
    while (root && root->type() != rapidxml::node_element) root = root->next_sibling();
    if (!root) return false;
    for (const auto* group = root->first_node("SubtitleGroup"); group; group = group->next_sibling("SubtitleGroup")) {
        // The offset shifts every line of its group: with offset 10, a line at 2.5 lasting 3 runs
        // from 12.5 to 15.5.
        const f32 offset = Number(group, "timeStartOffset", 0.0f);
        const f32 defaultDuration = Number(group, "defaultDuration", -1.0f);
        for (const auto* line = group->first_node("Subtitle"); line; line = line->next_sibling("Subtitle")) {
            // A set holds 100 lines; the rest of the file is not kept.
            if (out.count >= SSubtitleSet::kMaxEntries) return true;
            SSubtitleEntry& e = out.entries[out.count++];
            e.start = Number(line, "time", 0.0f) + offset;
            const f32 duration = Number(line, "duration", defaultDuration);
            // No duration on the line or its group, or one of zero or less, leaves the end at -1,
            // which Find reads as open.
            e.end = duration > 0.0f ? e.start + duration : -1.0f;
            // The text field has 200 characters; 199 leaves room for the terminator.
            const size_t length = line->value_size() < 199 ? line->value_size() : 199;
            e.text.Assign(line->value(), u32(length));
        }
    }
    return true;
}

void CGameUISubtitles::OnArchiveLoaded(u32, u32 kind, u32, uptr value) {
    const CEventDataSetlistInfo* info = PayloadAs<CEventDataSetlistInfo>(kind, value);
    // A payload of another kind, an empty name or state 1 leaves the sets and subscriptions as
    // they were.
    if (!info || info->m_szSetlistName.IsEmpty() || info->m_uState == 1) return;
    char folder[260];
    std::snprintf(folder, sizeof folder, "UI/Subtitles/Setlists/%s/", info->m_szSetlistName.c_str());
    // Must be set before the two loads, which build their paths from it, such as the folder
    // followed by "fr/pos.xml".
    m_folder.Assign(folder);
    LoadFile("pos", m_positive);
    LoadFile("neg", m_negative);
    SubscribeSong(true);
}

void CGameUISubtitles::OnUnloaded(u32, u32, u32, uptr) {
    SubscribeSong(false);
    m_positive.count = m_negative.count = 0;
    RemoveMember();
    m_bSongRunning = false;
}

// Also handles the setlist's start, so each setlist begins on the positive list whatever the last
// one ended on.
void CGameUISubtitles::OnPositive(u32, u32, u32, uptr) { m_bPositive = true; }
void CGameUISubtitles::OnNegative(u32, u32, u32, uptr) { m_bPositive = false; }
void CGameUISubtitles::OnSetlistFinished(u32, u32, u32, uptr) {}

void CGameUISubtitles::OnSongBegin(u32, u32, u32, uptr) {
    GameUIMember::Call(member, "fadeIn");
    m_bSongRunning = true;
}

void CGameUISubtitles::OnSongEnd(u32, u32, u32, uptr) {
    m_bSongRunning = false;
    if (!member.IsNull()) Show(false);
}

// Serves both the pause and the unpause event. Only a payload with m_bPaused equal to 1 pauses;
// anything else, a missing payload included, resumes.
void CGameUISubtitles::OnPaused(u32, u32 kind, u32, uptr value) {
    const CEventDataGameplayHasPaused* e = PayloadAs<CEventDataGameplayHasPaused>(kind, value);
    if (e && e->m_bPaused == 1) {
        GameUIMember::Call(member, "fadeOut");
        // Without this the next Update would show the member again during the pause.
        m_bSongRunning = false;
        if (!member.IsNull()) Show(false);
    } else {
        GameUIMember::Call(member, "fadeIn");
        m_bSongRunning = true;
    }
}

const SSubtitleEntry* CGameUISubtitles::Find(const SSubtitleSet& set, f32 t) {
    const SSubtitleEntry* found = nullptr;
    for (u32 i = 0; i < set.count && i < SSubtitleSet::kMaxEntries; ++i) {
        const SSubtitleEntry& e = set.entries[i];
        // The start is inside the window and the end is not, so of two lines meeting at 15.5 the
        // second is found there. A later entry replaces an earlier one: with A open from 5 and B
        // from 8 to 10, time 9 gives B and time 11 gives A again.
        if (t >= e.start && (e.end <= 0.0f || t < e.end)) found = &e;
    }
    return found;
}

void CGameUISubtitles::Update(f32) {
    if (!m_bSongRunning) return;
    const f32 t = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    const SSubtitleEntry* line = Find(m_bPositive ? m_positive : m_negative, t);
    // Between two lines the member is hidden, so the last text does not linger.
    if (!line) {
        Show(false);
        return;
    }
    Show(true);
    const Value text(line->text.c_str());
    GameUIMember::Call(member, "setSubtitles", &text, 1);
}

namespace {
void DeclareSubtitlesFields(FieldList&) {}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUISubtitles, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUISubtitles>,
                     &DeclareSubtitlesFields);
