#pragma once
// The Bluetooth guitar as a peripheral: one per guitar slot, on hardware
// port 0 and 1, made by the guitar plug-in, filled from the slot's status
// record once per frame.
#include "core/thread/lock.h"
#include "input/peripheral.h"

class CPTM_Guitar_iOS_Guitar : public CGuitarTemplate {
    ENGINE_TYPE(CPTM_Guitar_iOS_Guitar)
public:
    explicit CPTM_Guitar_iOS_Guitar(u32 slot);

    void Update(f32 dt) override;
    // Also copies the flag into the process-wide per-slot lefty array.
    void SetLeftyFlip(u32 lefty) override;
    // Strums still waiting to be shown belong to the link that dropped.
    bool OnConnect() override;
    u32 GetSlot() const { return m_uSlot; }

private:
    void UpdateStrum(SButton& button, f32 value);

    u32 m_uSlot;
    // Strum down edges not yet shown (bit-14 and bit-15 strums), and the
    // strum directions shown as down in the last update.
    u32 m_auPendingStrums[2] = {0, 0};
    u32 m_uStrumShown = 0;
};

class CGuitarPlugin_iOS : public CSingletonPlugin<CGuitarPlugin_iOS> {
public:
    void Create() override;
    // Deletes both peripherals and the plug-in itself.
    void Destroy() override;
    // Mirrors each slot's attached flag into its peripheral's connection and
    // updates the peripherals of attached slots.
    void Update(f32 dt) override;

    CPTM_Guitar_iOS_Guitar* GetGuitar(u32 slot) const { return slot < 2 ? m_apGuitars[slot] : nullptr; }

private:
    friend class CSingletonPlugin<CGuitarPlugin_iOS>;
    CGuitarPlugin_iOS() = default;

    CPTM_Guitar_iOS_Guitar* m_apGuitars[2] = {nullptr, nullptr};
    u32 m_auConnected[2] = {0, 0};
};

// The fret bits of a slot as its player holds the guitar: the two groups of
// three swapped unless the slot's lefty flip is set.
u8 GetBleGuitarFretsForPlayer(u32 slot);
