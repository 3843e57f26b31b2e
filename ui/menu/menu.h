#pragma once
// The base of the menus: the movie a menu shows, the call into that movie
// (made only while it is ready), and, for menus that keep them, a Flash
// object per option index.
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"

#include <vector>

class CMenu : public IObject {
    ENGINE_TYPE(CMenu)
public:
    CMenu() = default;
    ~CMenu() override = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // The movie the menu shows (not owned; null takes it away).
    void SetMovie(FlashKit::Movie* movie) { m_pMovie = movie; }
    FlashKit::Movie* GetMovie() const { return m_pMovie; }
    // Ready while the menu has a movie.
    virtual bool IsMovieReady() const { return m_pMovie != nullptr; }
    // Calls the movie's function; false, and no call, while the movie is not
    // ready, or when the function is missing or fails.
    bool CallMovieFunction(const char* name, const FlashKit::Value* args, u32 count);

    // The Flash object of an option; an index past the last grows the list.
    void SetOptionObject(u32 index, const FlashKit::Value& object);
    // Null for an option without one.
    const FlashKit::Value* GetOptionObject(u32 index) const;

private:
    FlashKit::Movie* m_pMovie = nullptr;
    std::vector<FlashKit::Value> m_options;
};

// Shows an option: its Flash object's "m_szText" and "m_available" take the
// text and the availability, then the movie's "populateOption" is called
// with the index and the object. False when the option has no object or
// the movie could not be called.
bool PopulateMenuOption(CMenu& menu, u32 option, const char* text, bool available);
