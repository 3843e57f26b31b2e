#pragma once
// Menus built in code for the menu and stack tests: render and audio data
// that write every call they get into one journal, an input source fed by
// the test per port, and a recorder of the events menus post.
#include "core/event/event_manager.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_events.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace menutest {

using Journal = std::vector<std::string>;

inline std::string Name(const CMenu* m) { return m ? m->id.c_str() : "null"; }

class RecordingRender : public IMenuRenderData {
public:
    RecordingRender(Journal* journal, const char* name) : m_journal(journal), m_name(name) {}
    ~RecordingRender() override {
        if (destroyed) ++*destroyed;
    }

    void Update(f32) override { ++updates; }
    void Render(i32 p) override { Log("Render", p); }
    void CreateMember() override {
        visible = true;
        Log("CreateMember");
    }
    void Enter(CMenu* from, i32 p) override { Log("Enter(" + Name(from) + ")", p); }
    void Exit(CMenu* to, i32 p) override { Log("Exit(" + Name(to) + ")", p); }
    void PlayIntro(CMenu* from, i32 p) override { Log("PlayIntro(" + Name(from) + ")", p); }
    void PlayOutro(CMenu* to, i32 p) override { Log("PlayOutro(" + Name(to) + ")", p); }
    void PlayPreviewIntro(CMenu* m, i32 p) override { Log("PlayPreviewIntro(" + Name(m) + ")", p); }
    void PlayPreviewOutro(CMenu* m, i32 p) override { Log("PlayPreviewOutro(" + Name(m) + ")", p); }
    void PopulateOptions(i32 p) override { Log("PopulateOptions", p); }
    void ActivateHeaderAndLegend(i32 p) override { Log("ActivateHeaderAndLegend", p); }
    void OnIntroComplete(CMenu* m, i32 p) override { Log("OnIntroComplete(" + Name(m) + ")", p); }
    void OnOutroComplete(CMenu* m, i32 p) override { Log("OnOutroComplete(" + Name(m) + ")", p); }
    void RemoveMember(CMenu* m, i32 p) override {
        visible = false;
        closing = false;
        Log("RemoveMember(" + Name(m) + ")", p);
    }
    void HighlightOption(i32 index, bool touch) override {
        Log("HighlightOption(" + std::to_string(index) + (touch ? ",touch)" : ")"));
    }
    void OnOptionSelected(i32 index) override { Log("OnOptionSelected(" + std::to_string(index) + ")"); }
    void UpdateOptions(i32 p) override { Log("UpdateOptions", p); }
    bool IsIntroFinished() override { return introFinished; }
    bool IsOutroFinished() override { return outroFinished; }
    void SetPreviewClosing(bool c) override {
        closing = c;
        Log(c ? "SetPreviewClosing(true)" : "SetPreviewClosing(false)");
    }
    bool IsPreviewClosing() override { return closing; }
    void SetVisible(bool v) override {
        visible = v;
        Log(v ? "SetVisible(true)" : "SetVisible(false)");
    }
    bool IsVisible() override { return visible; }
    bool GetAutoSetVisibility() override { return autoVisibility; }

    bool introFinished = false;
    bool outroFinished = false;
    bool visible = false;
    bool closing = false;
    bool autoVisibility = true;
    u32 updates = 0;
    int* destroyed = nullptr;

private:
    void Log(const std::string& what, i32 player = -1) {
        m_journal->push_back(m_name + "." + what + (player > 0 ? "@" + std::to_string(player) : ""));
    }
    Journal* m_journal;
    std::string m_name;
};

class RecordingAudio : public IMenuAudioData {
public:
    RecordingAudio(Journal* journal, const char* name) : m_journal(journal), m_name(name) {}
    ~RecordingAudio() override {
        if (destroyed) ++*destroyed;
    }
    void OnMenuEntered(CMenu* from, i32) override { Log("audio.Entered(" + Name(from) + ")"); }
    void OnMenuExited(CMenu* to, i32) override { Log("audio.Exited(" + Name(to) + ")"); }
    void OnIntroComplete() override { Log("audio.IntroComplete"); }
    void OnOutroComplete() override { Log("audio.OutroComplete"); }
    void OnNavigation(i32 code) override { Log("audio.Nav(" + std::to_string(code) + ")"); }
    int* destroyed = nullptr;

private:
    void Log(const std::string& what) { m_journal->push_back(m_name + "." + what); }
    Journal* m_journal;
    std::string m_name;
};

// An option that writes the codes it is handed.
class RecordingOption : public CMenuOption {
public:
    explicit RecordingOption(std::vector<u32>* seen) : m_seen(seen) {}
    void HandleInput(SMenuInput* input, i32, bool) override { m_seen->push_back(input->code); }

private:
    std::vector<u32>* m_seen;
};

// A menu that writes the codes its base handler is handed, and may send a
// stack that enters it elsewhere.
class RecordingMenu : public CMenu {
public:
    void HandleInput(SMenuInput* input, i32 player, bool touch) override {
        seen.push_back(input->code);
        CMenu::HandleInput(input, player, touch);
    }
    SMenuReference GetRedirectTransition() override {
        SMenuReference r;
        r.name = redirect;
        return r;
    }
    std::vector<u32> seen;
    HashName redirect = MenuNames::kInvalid;
};

// Input given per port; every poll is written down.
class TestSource : public CMenuInputSource {
public:
    void Poll(i32 port, IMenuRenderData*) override {
        polled.push_back(port);
        auto it = queued.find(port);
        if (pending.code == SMenuInput::kNone && it != queued.end() && !it->second.empty()) {
            pending = it->second.front();
            it->second.pop_front();
        }
    }
    void Give(u32 code, i32 port = 0, u32 option = 0) {
        SMenuInput in;
        in.code = code;
        in.option = option;
        queued[port].push_back(in);
    }
    std::map<i32, std::deque<SMenuInput>> queued;
    std::vector<i32> polled;
};

struct SOptionSpec {
    const char* id;
    const char* transition = nullptr;  // a menu ID, also the menu's transition record
    u8 flags = CMenuOption::kVisible | CMenuOption::kAvailable;
};

// Posts recorded by name: the kind, and the payload's content as text.
class EventRecorder {
public:
    explicit EventRecorder(std::vector<const char*> names) : m_names(std::move(names)) {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        for (const char* n : m_names) EventManager::Instance().Subscribe(n, EventDelegate(this, &EventRecorder::On), Index(n));
    }
    ~EventRecorder() {
        for (const char* n : m_names) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &EventRecorder::On));
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    void On(u32 context, u32 kind, u32, uptr value) {
        std::string s = m_names[context];
        const auto* object = reinterpret_cast<const IObject*>(value);
        if (kind == kEventArgInteger) s += " " + std::to_string(value);
        if (kind == kEventArgPayload2 && object) {
            if (const auto* e = dynamic_cast<const CMenuEnteredEventData*>(object))
                s += " {" + Name(e->menu) + "," + std::to_string(e->player) + "," + (e->menuId ? e->menuId : "null") +
                     (e->menuSystem ? ",system}" : ",nosystem}");
            if (const auto* b = dynamic_cast<const CMenuBreadcrumbEventData*>(object))
                s += " {" + std::string(b->header.c_str()) + "|" + b->text.c_str() + "|" + std::to_string(b->flag) + "}";
        } else if (kind != kEventArgNone && kind != kEventArgInteger) {
            s += " kind" + std::to_string(kind);
        }
        posts.push_back(s);
    }
    std::vector<std::string> posts;

private:
    u32 Index(const char* n) const {
        for (u32 i = 0; i < m_names.size(); ++i)
            if (m_names[i] == n) return i;
        return 0;
    }
    std::vector<const char*> m_names;
};

// A system of menus built in code; each menu has recording render and audio
// data writing into the fixture's journal.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        CDialogManager::Destroy();
        system = std::make_unique<CMenuSystem>();
    }
    void TearDown() override {
        system.reset();
        CDialogManager::Destroy();
    }

    template <class M = CMenu>
    M* Add(const char* id, std::vector<SOptionSpec> options = {}, bool withData = true) {
        M* m = new M();
        m->id = id;
        m->idHash = HashName(id);
        for (const SOptionSpec& s : options) {
            auto* o = new CMenuOption();
            o->id = HashName(s.id);
            o->flags = s.flags;
            if (s.transition) {
                o->transition.name = HashName(s.transition);
                if (!m->FindTransition(o->transition.name)) {
                    auto* r = new SMenuReference();
                    r->name = HashName(s.transition);
                    m->AddTransition(r);
                }
            }
            m->AddOption(o);
        }
        if (withData) {
            m->SetRenderData(new RecordingRender(&journal, id));
            m->SetAudioData(new RecordingAudio(&journal, id));
        }
        EXPECT_TRUE(system->AddMenu(m));
        return m;
    }
    static RecordingRender* RenderOf(CMenu* m) { return static_cast<RecordingRender*>(m->GetRenderData()); }

    // The journal's entries that start with a prefix, then the journal is
    // emptied.
    std::vector<std::string> Take(const std::string& prefix = "") {
        std::vector<std::string> out;
        for (const std::string& s : journal)
            if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
        journal.clear();
        return out;
    }

    Journal journal;
    std::unique_ptr<CMenuSystem> system;
};

}  // namespace menutest
