/*
 * Turns the shell's key states into button changes. Each update compares the new states with those
 * of the last successful copy, sets the buttons whose keys changed, then applies the keys queued
 * through the base class. The plug-in owns the one keyboard and passes each frame on to it.
 */
#include "input/ios/keyboard_ios.h"

#include "input/input_manager.h"

ENGINE_REGISTER_TYPE(CPTM_Keyboard_iOS_Keyboard, &CKeyboardTemplate::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {
struct SKeyRow {
    // Indexes the key state arrays directly, so it must stay below ShellInput::kKeyStates.
    u8 m_uUsage;
    u8 m_uButton;
};
// HID usage -> button, in table order.
const SKeyRow kKeyTable[] = {
    {4, 42},   {5, 60},   {6, 58},   {7, 44},   {8, 30},   {9, 45},   {10, 46},  {11, 47},  {12, 35},
    {13, 48},  {14, 49},  {15, 50},  {16, 62},  {17, 61},  {18, 36},  {19, 37},  {20, 28},  {21, 31},
    {22, 43},  {23, 32},  {24, 34},  {25, 59},  {26, 29},  {27, 57},  {28, 33},  {29, 56},  {30, 14},
    {31, 15},  {32, 16},  {33, 17},  {34, 18},  {35, 19},  {36, 20},  {37, 21},  {38, 22},  {39, 23},
    {40, 40},  {41, 0},   {42, 76},  {43, 27},  {44, 69},  {45, 24},  {46, 25},  {47, 38},  {48, 39},
    {49, 55},  {51, 51},  {52, 52},  {53, 13},  {54, 63},  {55, 64},  {56, 65},  {57, 41},  {62, 5},
    {63, 6},   {79, 84},  {80, 82},  {81, 83},  {82, 81},  {224, 67}, {225, 54}, {226, 68}, {229, 71},
    {230, 66}, {231, 70},
};
static_assert(sizeof(kKeyTable) / sizeof(kKeyTable[0]) == 65, "the key table maps 65 usages");

}  // namespace

CPTM_Keyboard_iOS_Keyboard::CPTM_Keyboard_iOS_Keyboard() : CKeyboardTemplate(0) {}

i32 CPTM_Keyboard_iOS_Keyboard::ButtonForUsage(u32 usage) {
    // Usage 4 gives button 42, KEY_A; usage 50 has no row and gives -1.
    for (const SKeyRow& r : kKeyTable)
        if (r.m_uUsage == usage) return r.m_uButton;
    return -1;
}

void CPTM_Keyboard_iOS_Keyboard::Update(f32) {
    if (ShellInput::CopyKeyStates(m_aCurrent) == 1) {
        // Only keys that changed touch their button, so pressed and released
        // stay set until the key changes again.
        for (const SKeyRow& r : kKeyTable) {
            const bool now = m_aCurrent[r.m_uUsage] != 0;
            const bool before = m_aPrevious[r.m_uUsage] != 0;
            if (now != before)
                if (SButton* b = m_aButtons.Get(r.m_uButton)) b->Set(now ? 1.0f : 0.0f);
        }
        // Runs only after a successful copy, so a change missed while copying failed still shows
        // up against the old states later.
        for (u32 i = 0; i < ShellInput::kKeyStates; ++i) m_aPrevious[i] = m_aCurrent[i];
    }
    // Runs even when no states were copied, and last, so a queued key overrides the state set in
    // the same frame.
    FlushPendingKeys();
}

void CKeyboardPlugin_iOS::Create() {
    m_pKeyboard = new CPTM_Keyboard_iOS_Keyboard();
    m_pKeyboard->Init(CPTM_Keyboard_iOS_Keyboard::kButtons, 0, 0, 0);
    m_uCreated = 1;
}

void CKeyboardPlugin_iOS::Destroy() {
    delete m_pKeyboard;
    m_pKeyboard = nullptr;
    m_uCreated = 0;
    // Deletes this object, so no member may be touched afterwards.
    ReleaseSingleton();
}

void CKeyboardPlugin_iOS::Update(f32 dt) {
    if (m_pKeyboard) m_pKeyboard->Update(dt);
}
