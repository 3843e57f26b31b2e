// Taps reported by a real movie through ExternalInterface drive a real menu
// stack: the tapped option is highlighted and selected on the next poll.
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_option_click_input.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using FlashKit::Movie;
using FlashKit::Value;
using menutest::Journal;
using menutest::RecordingRender;

constexpr f32 kFrame = 1.0f / 60.0f;

const char* const kTapMovie = R"JS(
root.tap = function (i) { ExternalInterface.call('UC_OptionClicked', Int(i)); };
root.tapNothing = function () { ExternalInterface.call('UC_OptionClicked'); };
root.current = function (i) { ExternalInterface.call('UC_SetCurrentOption', Int(i)); };
root.other = function (i) { ExternalInterface.call('UC_OptionClickedLater', Int(i)); };
root.lower = function (i) { ExternalInterface.call('uc_optionclicked', Int(i)); };
)JS";

// Writes down every call it hears, in order, into a shared list.
class CHeard final : public IExternalInterfaceListener {
public:
    CHeard(std::vector<std::string>* heard, int n) : m_heard(heard), m_n(n) {}
    void OnExternalCall(Movie*, const char* method, const Value* args, u32 count) override {
        m_heard->push_back(std::to_string(m_n) + ":" + method + "/" + std::to_string(count) +
                           (count ? "=" + std::to_string(args[0].GetInt()) : ""));
    }

private:
    std::vector<std::string>* m_heard;
    int m_n;
};

class OptionClickInput : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        CDialogManager::Destroy();
        // The manager's loader carries its ExternalInterface handler.
        CScaleformManager::SetLoader(m_loader.Get());
        movie = Load(kTapMovie, "UI/Tap.swf");
        ASSERT_TRUE(movie);
        system = std::make_unique<CMenuSystem>();
        system->EnableAllCodes();
        menu = new CMenu();
        menu->id = "Main";
        menu->idHash = HashName("Main");
        for (const char* id : {"a", "b", "c", "d", "e"}) {
            auto* o = new CMenuOption();
            o->id = HashName(id);
            o->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
            menu->AddOption(o);
        }
        menu->SetRenderData(new RecordingRender(&journal, "Main"));
        ASSERT_TRUE(system->AddMenu(menu));
        input = std::make_unique<CFlashOptionClickInput>();
        system->AddInputSource(input.get());
        system->GoToMenu("Main", 0);
        system->Update(kFrame);
        static_cast<RecordingRender*>(menu->GetRenderData())->introFinished = true;
        system->Update(kFrame);
        ASSERT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle));
        journal.clear();
    }
    void TearDown() override {
        if (input) system->RemoveInputSource(input.get());
        input.reset();
        system.reset();
        CDialogManager::Destroy();
        CScaleformManager::SetLoader(nullptr);
        KitFixture::TearDown();
    }
    void Call(const char* function, i32 index = -100) {
        Value arg = Value::Int(index);
        ASSERT_TRUE(movie->Invoke(function, nullptr, index == -100 ? nullptr : &arg, index == -100 ? 0 : 1));
    }
    // The journal's selections and highlights, then the journal is emptied.
    std::vector<std::string> Taken() {
        std::vector<std::string> out;
        for (const std::string& s : journal)
            if (s.find("Highlight") != std::string::npos || s.find("Selected") != std::string::npos) out.push_back(s);
        journal.clear();
        return out;
    }

    Movie* movie = nullptr;
    Journal journal;
    std::unique_ptr<CMenuSystem> system;
    CMenu* menu = nullptr;
    std::unique_ptr<CFlashOptionClickInput> input;
};

TEST_F(OptionClickInput, ATapHighlightsAndSelectsItsOptionOnceOnTheNextPoll) {
    Call("tap", 3);
    EXPECT_EQ(input->GetClickedIndex(), 3);
    EXPECT_TRUE(Taken().empty()) << "nothing before the poll";
    system->Update(kFrame);
    EXPECT_EQ(menu->GetHighlight(0), 3u);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Main.HighlightOption(3)", "Main.OnOptionSelected(3)"}));
    EXPECT_EQ(input->GetClickedIndex(), CFlashOptionClickInput::kNoClick);
    for (int i = 0; i < 3; ++i) system->Update(kFrame);
    EXPECT_TRUE(Taken().empty()) << "the tap is delivered once";
    EXPECT_EQ(menu->GetHighlight(0), 3u);
}

TEST_F(OptionClickInput, OnlyTheLastTapBeforeAPollIsDelivered) {
    Call("tap", 1);
    Call("tap", 4);
    system->Update(kFrame);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"Main.HighlightOption(4)", "Main.OnOptionSelected(4)"}));
    system->Update(kFrame);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(OptionClickInput, ThePollWritesCodeFourteenWithTheIndexAndOnlyThen) {
    // The source on its own, as the stack reads it.
    input->Poll(0, nullptr);
    EXPECT_EQ(input->pending.code, u32(SMenuInput::kNone));
    Call("tap", 2);
    input->Poll(5, nullptr);  // any port
    EXPECT_EQ(input->pending.code, u32(SMenuInput::kPointerSelect));
    EXPECT_EQ(input->pending.option, 2u);
    input->pending = SMenuInput{};
    input->Poll(0, nullptr);
    EXPECT_EQ(input->pending.code, u32(SMenuInput::kNone));
}

TEST_F(OptionClickInput, OtherCallsLeaveTheInputAlone) {
    struct SCase {
        const char* function;
        i32 index;  // -100: no argument
    };
    for (const SCase c : {SCase{"current", 2}, SCase{"tapNothing", -100}, SCase{"other", 2}, SCase{"lower", 2}}) {
        SCOPED_TRACE(c.function);
        Call(c.function, c.index);
        EXPECT_EQ(input->GetClickedIndex(), CFlashOptionClickInput::kNoClick);
        system->Update(kFrame);
        EXPECT_TRUE(Taken().empty());
        EXPECT_EQ(menu->GetHighlight(0), 0u);
    }
    // A tap after the current-option report still counts.
    Call("tap", 2);
    Call("current", 0);
    system->Update(kFrame);
    EXPECT_EQ(menu->GetHighlight(0), 2u);
}

TEST_F(OptionClickInput, ATapOnAnOptionTheMenuCannotUseMovesNothing) {
    menu->GetOption(2)->flags = CMenuOption::kVisible;  // not available
    for (i32 index : {2, 7}) {
        Call("tap", index);
        system->Update(kFrame);
        EXPECT_TRUE(Taken().empty()) << index;
        EXPECT_EQ(menu->GetHighlight(0), 0u) << index;
    }
}

TEST_F(OptionClickInput, ListenersHearEveryCallInOrderAndADestroyedSourceNoLonger) {
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<CHeard>> listeners;
    // The source holds one of the twenty places.
    for (int n = 0; n < 19; ++n) {
        listeners.push_back(std::make_unique<CHeard>(&heard, n));
        ASSERT_TRUE(CScaleformManager::AddExternalInterfaceHandler(listeners.back().get())) << n;
    }
    CHeard extra(&heard, 99);
    EXPECT_FALSE(CScaleformManager::AddExternalInterfaceHandler(&extra)) << "twenty is the most";
    Call("tap", 1);
    ASSERT_EQ(heard.size(), 19u);
    EXPECT_EQ(heard.front(), "0:UC_OptionClicked/1=1");
    EXPECT_EQ(heard.back(), "18:UC_OptionClicked/1=1");
    EXPECT_EQ(input->GetClickedIndex(), 1);

    system->RemoveInputSource(input.get());
    input.reset();
    EXPECT_TRUE(CScaleformManager::AddExternalInterfaceHandler(&extra)) << "the source's place is free";
    heard.clear();
    Call("tap", 4);  // reaches no freed source
    ASSERT_EQ(heard.size(), 20u);
    EXPECT_EQ(heard.back(), "99:UC_OptionClicked/1=4");
    system->Update(kFrame);
    EXPECT_EQ(menu->GetHighlight(0), 0u);

    EXPECT_TRUE(CScaleformManager::RemoveExternalInterfaceHandler(&extra));
    EXPECT_FALSE(CScaleformManager::RemoveExternalInterfaceHandler(&extra)) << "already gone";
    for (auto& l : listeners) EXPECT_TRUE(CScaleformManager::RemoveExternalInterfaceHandler(l.get()));
}

}  // namespace
