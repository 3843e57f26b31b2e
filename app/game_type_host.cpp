#include "app/game_type_host.h"

#include "channel/channel_session.h"
#include "game/config/game_config.h"
#include "game/front/control_maps.h"
#include "game/front/player_setup.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/rules/hud_access.h"
#include "game/services/game_transitions.h"
#include "game/services/game_data.h"
#include "game/session/game_dialogs.h"
#include "game/session/game_type_host.h"
#include "game/session/players.h"
#include "game/setlist/setlist_manager.h"
#include "game/track/track.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "input/user_ports.h"
#include "game/session/song_state_machine.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui.h"
#include "online/clients/channel_offline_mode.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "storage/stream/streamed_content.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/flash/data_binders.h"
#include "video/media_player.h"

#include <map>

namespace {
// A user port of the player set-up, as the game types use it: its guitar
// template holds the player's grip.
class CPortRecord final : public IPlayerRecord {
public:
    void Bind(CRootPort* port) { m_pPort = port; }
    bool HasGripKey() const override { return Guitar() != nullptr; }
    void SetLeftyGrip(bool lefty) override { SetPeripheralLefty(lefty); }
    void SetPeripheralLefty(bool lefty) override {
        if (CGuitarTemplate* guitar = Guitar()) guitar->SetLeftyFlip(lefty ? 1 : 0);
    }

private:
    CGuitarTemplate* Guitar() const { return CPlayerSetupState::GuitarTemplateOf(m_pPort); }
    CRootPort* m_pPort = nullptr;
};

class CAppGameTypeHost final : public IGameTypeHost {
public:
    // The guitar component's pair of gem streams, by guitar position.
    CGemStream* GetGemStream(u32 position) override { return CGuitarGameponent::GetGemStream(position); }
    // Its pair of gem state tables are the guitar players' objects: their
    // hit flags are what the solo sections count.
    CGuitarPlayerState* GetGuitarPlayer(u32 position) override { return CGuitarGameponent::GetGemStateTable(position); }
    void ResetGuitarPlayer(CGuitarPlayerState* state) override {
        if (state) static_cast<CGemStateTable*>(state)->Reset();
    }
    // A punishment gem is an index into the song's gems, the stream's copy
    // of the chart's gem queue.
    bool GetGemTime(u32 position, u32 gemIndex, f32& time) override {
        const CGemStream* stream = CGuitarGameponent::GetGemStream(position);
        const GemRecord* gem = stream ? stream->GetSongGems().Get(i32(gemIndex)) : nullptr;
        if (!gem) return false;
        time = gem->m_fTime;
        return true;
    }
    // The set-up's user port of the user, or of the player's bound user.
    IPlayerRecord* GetPlayerRecord(u32 userId) override {
        const CPlayerSetupState* setup = CPlayerSetupState::Get();
        CUserPorts* ports = setup ? setup->GetUserPorts() : nullptr;
        return Bound(ports ? ports->GetUserPort(userId) : nullptr);
    }
    IPlayerRecord* GetPlayerRecordAt(i32 playerIndex) override {
        const CPlayerSetupState* setup = CPlayerSetupState::Get();
        return Bound(setup && playerIndex >= 0 ? setup->GetPlayerUserPort(u32(playerIndex)) : nullptr);
    }
    // The game data's saved options; each change marks every saver.
    void SetSavedLeftyFlip(i32 playerIndex, bool lefty) override {
        if (CGameData* data = CGameData::Get(); data && playerIndex >= 0) data->SetLeftyFlip(u32(playerIndex), lefty ? 1 : 0);
    }
    // The game configuration's option switches the game data's per-player
    // switch on, which tells the difficulty component.
    bool IsDynamicDifficultyOn() override {
        const CGameConfig* config = GameConfig::Get();
        return config && config->DynamicDifficulty;
    }
    void EnableDynamicDifficulty(i32 guitarIndex) override {
        if (CGameData* data = CGameData::Get(); data && guitarIndex >= 0) data->SetDynamicDifficulty(1, u32(guitarIndex));
    }
    bool ToggleVocalsOption() override {
        CGameData* data = CGameData::Get();
        if (!data) return false;
        data->SetVocalsEnabled(!data->IsVocalsEnabled());
        return data->IsVocalsEnabled();
    }

    // Ids are the manager's tickets; a dialog closed here is never answered.
    u32 ShowDialog(const SGameDialogRequest& r) override {
        CDialogRequest d;
        d.panel = r.panel.c_str();
        d.title = r.title.c_str();
        d.message = r.message.c_str();
        for (u32 i = 0; i < r.optionCount && i < SGameDialogRequest::kMaxOptions; ++i) d.AddOptionById(r.options[i]);
        d.defaultOption = r.defaultOption;
        d.resultCallback = DialogResultFn(this, &CAppGameTypeHost::OnDialogResult);
        CDialogManager& manager = CDialogManager::Get();
        CDialogRequest* stored = manager.ShowDialog(d);
        if (!stored) {
            d.ReleaseOptions();
            return 0;
        }
        const u32 handle = manager.GetTicket(stored);
        stored->userWords[0] = handle;
        if (r.answer) m_answers[handle] = r.answer;
        return handle;
    }
    bool IsDialogQueued(u32 handle) override {
        return handle && CDialogManager::Exists() && CDialogManager::Get().FindByTicket(handle);
    }
    void CloseDialog(u32 handle) override {
        m_answers.erase(handle);
        if (!handle || !CDialogManager::Exists()) return;
        if (CDialogRequest* stored = CDialogManager::Get().FindByTicket(handle)) {
            stored->resultCallback.Reset();
            CDialogManager::Get().CloseDialog(stored);
        }
    }
    // The players' queues count too: the online-error dialogs wait there.
    bool IsDialogManagerIdle() override {
        if (CDialogManager::Exists() && CDialogManager::Get().GetTotalQueuedCount() != 0) return false;
        if (IGameDialogQueue* queue = IGameDialogQueue::Get())
            for (i32 player = 0; player < i32(IGameDialogQueue::kPlayers); ++player)
                if (queue->GetCount(player) != 0) return false;
        return true;
    }
    // The HUD system the game made at boot (nothing without one).
    void ResetHUD() override { HUDAccess::ResetHUDSession(); }
    void UpdateHUD(f32 step) override { HUDAccess::UpdateHUD(step); }
    void RenderHUD() override { HUDAccess::RenderHUD(); }
    bool AnyGuitarHUDActive() override { return HUDAccess::IsGuitarHUDActive(); }
    bool AreGuitarHUDsReady() override { return HUDAccess::AreGuitarHUDsReady(); }
    void SetPunishmentFlag(u32 guitarSlot, bool on) override { HUDAccess::SetPunishmentFlag(guitarSlot, on); }
    // The channel's quit prompt holds while any player's stack of an active
    // menu system shows a menu or waits to enter one.
    bool AnyMenuOpenOrPending() override {
        const CGameUI* ui = CommonCallbacks::GetGameUI();
        if (!ui) return false;
        for (u32 i = 0; i < ui->GetActiveCount(); ++i) {
            const CMenuSystem* system = ui->GetActive(i);
            if (!system) continue;
            for (i32 player = 0; player < i32(kMenuPlayers); ++player) {
                const CMenuStack& stack = system->GetStack(player);
                if (stack.current || stack.IsEnterPending()) return true;
            }
        }
        return false;
    }
    // The state byte of player 0's select button, in the hand's form.
    u8 GetUIControlMap(bool lefty) override {
        const CPlayerSetupState* setup = CPlayerSetupState::Get();
        const CFeatureSet* map = setup ? setup->GetUIControlMap(0) : nullptr;
        const SButton* button = map ? map->m_aButtons.Get(lefty ? UI_CONTROL_SELECT_LEFTY : UI_CONTROL_SELECT) : nullptr;
        return button ? button->m_uFlags : 0;
    }
    bool IsOverlayFlagSet() override {
        const CGame* game = CGame::GetInstance();
        return game && game->IsOverlayUp();
    }
    // The song state machine's session record.
    void SetSessionChannelFlag(u32 value) override {
        if (CSongStateMachine* machine = CSongStateMachine::Get()) machine->GetSessionRecord().m_uChannel = value;
    }
    // Hardware port 0's state value is the guitar kind its guitar template
    // was given (the player's guitar layout); -1 without a guitar there.
    i32 QueryPortState(u32 port) override {
        InputManager* input = InputManager::Get();
        CPeripheral* p = input ? input->QueryPort(&InputType::kGuitar, port) : nullptr;
        const auto* guitar = dynamic_cast<const CGuitarTemplate*>(p);
        return guitar ? i32(guitar->GetIndicator()) : -1;
    }
    // The channel session looks at its channel-change controls only while
    // the channel type's entry found a guitar that has them.
    void SetChannelPortFlag(bool on) override { CQBTVSessionState::Get().SetChannelControlsEnabled(on); }
    // The channel guide's state is the channel session record's.
    bool IsInGuide() override { return CQBTVSessionState::Get().GetGuide().IsInGuide(); }
    bool IsGuideIdle() override { return CQBTVSessionState::Get().GetGuide().IsIdle(0); }
    // The channel's loaded check: the channel session's state (3: loaded),
    // and the game's primary user plays.
    i32 GetChannelSessionState() override { return CQBTVSessionState::Get().GetSessionState(); }
    bool HasPrimaryUserPlayer() override {
        const CGame* game = CGame::GetInstance();
        const CGamePlayers* players = CGamePlayers::Get();
        return game && players && game->HasPrimaryUser() &&
               players->FindPlayerByUserID(game->GetPrimaryUserHandle()) != nullptr;
    }
    // The channel plays a set list of its own unless the session's set-list
    // type is the channel's schedule (0).
    bool ChannelHasSetlist() override { return CQBTVSessionState::Get().GetSetlistType() != 0; }
    // The set list of the session's current set-list manager; none while no
    // set-list component runs.
    const CSetlistRecord* GetCurrentSetlist() override {
        const CSetlistManager* manager = CSetlistManager::GetCurrent();
        return manager ? &manager->GetSetlist() : nullptr;
    }
    void AdvanceChannelSession(f32 step) override { CQBTVSessionState::Get().Update(step); }
    void RenderChannelSession() override { CQBTVSessionState::Get().RenderChannelUI(); }
    // The song on the channel's current slot.
    std::string GetCurrentArtist() override { return CQBTVSessionState::Get().GetCurrentTrack().m_szArtist.c_str(); }
    std::string GetCurrentTitle() override { return CQBTVSessionState::Get().GetCurrentTrack().m_szTitle.c_str(); }

    // The offline-mode feature's status, recomputed; without the feature
    // the connection counts as fine.
    u32 UpdateConnectionStatus() override {
        QBTVOfflineMode* mode = QBTVOfflineMode::Find();
        if (!mode) {
            m_bStatusChanged = false;
            return QBTVOfflineMode::kCategoryOnline;
        }
        const u32 before = mode->GetStatus();
        const u32 category = mode->UpdateStatus();
        m_bStatusChanged = mode->GetStatus() != before;
        return category;
    }
    bool DidOfflineStatusChange() override { return m_bStatusChanged; }
    i32 GetOfflineModeValue() override {
        const QBTVOfflineMode* mode = QBTVOfflineMode::Find();
        return mode ? i32(mode->GetOfflineModeSetting()) : 0;
    }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    bool IsOnline() override {
        const CorventProcessor* processor = CorventProcessor::Find();
        return processor && processor->IsOnline();
    }
    // The streamed-content service fetches from the channel's local
    // endpoint from now on.
    void SetStreamedContentEndpoint(const char* url) override {
        if (url && *url) SS::SetServerBase(url);
    }

    void ReleaseSharedMediaPlayer() override {
        if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
    }
    bool HasCurrentTrackSlot() override {
        const CTrackManager* ring = CTrackManager::Get();
        return ring && ring->GetCurrentSlot() >= 0;
    }
    // The game object leaves play for the guide, with a fade for mode 1.
    void OpenGuide(i32 mode) override {
        CGame* game = CGame::GetInstance();
        if (CGameTransitions* transitions = game ? game->GetTransitions() : nullptr) transitions->OpenGuide(mode == 1);
    }
    // The channel movie "QBTV" of the game UI; nothing while it is not loaded.
    void InvokeChannelMovie(const char* path) override {
        const u32 key = ChannelMovieKey();
        if (key && path) CScaleformManager::InvokeIfAvailable(&key, path);
    }
    void InvokeChannelMovieWith(const char* path, const char* arg0, const char* arg1) override {
        const u32 key = ChannelMovieKey();
        if (!key || !path) return;
        const FlashKit::Value args[2] = {FlashKit::Value(arg0 ? arg0 : ""), FlashKit::Value(arg1 ? arg1 : "")};
        CScaleformManager::Invoke(&key, path, args, 2);
    }

private:
    static u32 ChannelMovieKey() {
        CGame* game = CGame::GetInstance();
        IGameUI* ui = game ? game->GetGameUI() : nullptr;
        return ui ? ui->GetMovieId("QBTV") : 0;
    }
    IPlayerRecord* Bound(CRootPort* port) {
        if (!port) return nullptr;
        m_record.Bind(port);
        return &m_record;
    }
    CPortRecord m_record;
    bool m_bStatusChanged = false;

private:
    void OnDialogResult(CDialogRequest* request, u32 option) {
        auto it = m_answers.find(request->userWords[0]);
        if (it == m_answers.end()) return;
        const SGameDialogRequest::Answer answer = it->second;
        m_answers.erase(it);
        answer(0, option);
    }
    std::map<u32, SGameDialogRequest::Answer> m_answers;  // dialog id -> answer
};

CAppGameTypeHost g_host;
}  // namespace

namespace AppGameTypeHost {
void Install() {
    if (!IGameTypeHost::Get()) IGameTypeHost::Install(&g_host);
}
void Uninstall() {
    if (IGameTypeHost::Get() == &g_host) IGameTypeHost::Install(nullptr);
}
}  // namespace AppGameTypeHost
