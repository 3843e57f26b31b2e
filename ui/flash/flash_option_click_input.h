#pragma once
// Taps on menu options inside a movie: the movie reports the tapped option
// through ExternalInterface ("UC_OptionClicked", the option index), and the
// next poll hands it to the menu system as a pointer select of that option.
#include "core/base/types.h"
#include "ui/flash/data_binders.h"
#include "ui/menus/menu_system.h"

class CFlashOptionClickInput : public CMenuInputSource, public IExternalInterfaceListener {
public:
    static constexpr i32 kNoClick = -1;

    // Listens to every movie's ExternalInterface calls from here on.
    CFlashOptionClickInput();
    ~CFlashOptionClickInput() override;
    CFlashOptionClickInput(const CFlashOptionClickInput&) = delete;
    CFlashOptionClickInput& operator=(const CFlashOptionClickInput&) = delete;

    // Port and render data are not read: a tap belongs to whoever polls next.
    void Poll(i32 port, IMenuRenderData* renderData) override;
    void OnExternalCall(FlashKit::Movie* movie, const char* method, const FlashKit::Value* args, u32 count) override;

    i32 GetClickedIndex() const { return m_iClicked; }

private:
    i32 m_iClicked = kNoClick;
};
