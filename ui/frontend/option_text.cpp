/*
 * Picks class names, looks up translations and puts values into them. Place walks the translation
 * itself, so surplus conversions in a text cannot read arguments that were not passed.
 */
#include "ui/frontend/option_text.h"

#include "game/game.h"
#include "game/session/player_services.h"

#include <cstring>

const char* OptionText::ClassOr(const char* className, const char* fallback) {
    return className && *className ? className : fallback;
}

const char* OptionText::Translate(const char* key) {
    CGame* game = CGame::GetInstance();
    const char* text = game ? game->Translate(key) : CPlayerServices::Get().Translate(key);
    return text ? text : key;
}

void OptionText::Place(CString& out, const char* translation, const char* const* args, u32 count) {
    out.Assign("");
    if (!translation) return;
    u32 next = 0;
    for (const char* p = translation; *p;) {
        if (*p != '%') {
            out.AppendChar(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.AppendChar('%');
            p += 2;
            continue;
        }
        // Flags and width, then the conversion letter.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789", *q)) ++q;
        // The terminator is ruled out first because strchr finds it too. With the one argument
        // "A", "%s of %s" becomes "A of %s".
        if (*q && std::strchr("sdiu", *q) && next < count) {
            const char* arg = args[next++];
            out.Append(arg ? arg : "");
            p = q + 1;
            continue;
        }
        // Copies the percent sign alone; the loop then takes what follows as ordinary characters.
        out.AppendChar(*p++);
    }
}
