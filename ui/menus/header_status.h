#pragma once
// The menus' header and connection-status object: one for the game, made at
// the game's boot and deleted with its teardown. It holds nothing yet; the
// headers and the connection indicator come with the menus that show them.
class CHeaderStatus {
public:
    // Made once: a second Create answers the object that exists.
    static CHeaderStatus* Create();
    // Null before Create and after Destroy.
    static CHeaderStatus* Get();
    // Nothing when there is none.
    static void Destroy();

private:
    CHeaderStatus() = default;
    ~CHeaderStatus() = default;
};
