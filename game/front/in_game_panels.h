#pragma once
// The in-game panels as the game object keeps them: created at the boot,
// subscribed once to the events they react to, ticked with the timed
// notices, unsubscribed when deleted. What the panels show belongs to the
// menus; here each event is counted for them.
#include "core/base/types.h"
#include "core/string/string.h"

class CInGamePanels {
public:
    static constexpr u32 kEventCount = 16;
    static constexpr u32 kMaxValues = 8;
    static const char* const kEvents[kEventCount];

    CInGamePanels() = default;
    ~CInGamePanels();
    CInGamePanels(const CInGamePanels&) = delete;
    CInGamePanels& operator=(const CInGamePanels&) = delete;

    // Only the first call does anything.
    void Initialise();
    void Update(f32 step) { m_fTime += step; }

    bool IsInitialised() const { return m_bInitialised; }
    bool HasInventoryListener() const { return m_bOwnsListener; }
    u32 GetValueCount() const { return m_uValues; }
    i32 GetValue(u32 i) const { return i < m_uValues ? m_aiValues[i] : 0; }
    i32 GetWord() const { return m_iWord; }
    // Deliveries of the event at index i of kEvents (16: the inventory).
    u32 GetEventCount(u32 i) const { return i <= kEventCount ? m_auEvents[i] : 0; }

private:
    template <u32 I>
    void OnEvent(u32, u32, u32, uptr) {
        ++m_auEvents[I];
    }
    void Subscribe(bool on);

    bool m_bInitialised = false;
    bool m_bOwnsListener = false;
    bool m_bSubscribed = false;
    u32 m_uCleared = 0;
    CFixedString<64> m_aTexts[3];
    i32 m_iWord = 0;
    i32 m_aiValues[kMaxValues] = {};
    u32 m_uValues = 0;
    u32 m_auEvents[kEventCount + 1] = {};
    f32 m_fTime = 0.0f;
};
