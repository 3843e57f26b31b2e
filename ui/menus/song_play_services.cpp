/*
 * Keeps a single unowned pointer to the installed services; Describe goes through it and falls
 * back to default facts whenever a lookup cannot succeed.
 */
#include "ui/menus/song_play_services.h"

namespace {
ISongPlayServices* g_pServices = nullptr;
}  // namespace

ISongPlayServices* ISongPlayServices::Current() { return g_pServices; }
void ISongPlayServices::Install(ISongPlayServices* services) { g_pServices = services; }

SSongShopFacts SongPlayServices::Describe(const CSqlShopItemBase* song) {
    SSongShopFacts facts;
    if (song && g_pServices && !g_pServices->DescribeSong(*song, facts)) facts = SSongShopFacts();
    return facts;
}
