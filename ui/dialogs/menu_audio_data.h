#pragma once
// Navigation feedback of the front-end menus: the code a menu has just
// handled becomes a named sound event, which the sound layer plays. No
// state; the main menu has no sound for moving the highlight.
#include "ui/menus/menu.h"

class CMenuEventAudioData : public IMenuAudioData {
    ENGINE_TYPE(CMenuEventAudioData)
public:
    ~CMenuEventAudioData() override = default;
    void OnMenuEntered(CMenu*, i32) override {}
    void OnMenuExited(CMenu*, i32) override {}
    void OnIntroComplete() override {}
    void OnOutroComplete() override {}
    void OnNavigation(i32 code) override;
};

class CMainMenuAudioData : public IMenuAudioData {
    ENGINE_TYPE(CMainMenuAudioData)
public:
    ~CMainMenuAudioData() override = default;
    void OnMenuEntered(CMenu*, i32) override {}
    void OnMenuExited(CMenu*, i32) override {}
    void OnIntroComplete() override {}
    void OnOutroComplete() override {}
    void OnNavigation(i32 code) override;
};
