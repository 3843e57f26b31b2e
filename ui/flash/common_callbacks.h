#pragma once
// The questions every movie of the game may ask from ActionScript (is this a
// phone, is a guitar connected, the text of a string id...), installed as
// static functions of the movies' common-callbacks class. The movies call
// them while they advance, on the game loop.
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_images.h"

#include "core/ref/ref_counted.h"
#include "core/string/string.h"

#include "render/resources/texture.h"

class CGameUI;

namespace CommonCallbacks {
constexpr const char* kClass = "tdg.common.callbacks.CommonCallbacks";
constexpr u32 kCount = 28;
// The functions' names in the order they are installed; null past the end.
const char* GetName(u32 index);
// A new handler of the named function with one reference, the caller's;
// null for a name that is not one of them.
CScaleformFunctionHandler* MakeHandler(const char* name);

// The online service's connection as the movies are told it, asked of the
// layer that owns the service (none installed: not connected).
enum EConnection : i32 { kNotConnected = 0, kConnecting = 1, kConnected = 2 };
using ConnectionQuery = EConnection (*)();
void SetConnectionQuery(ConnectionQuery query);
// What the movies are told now: not connected without a query.
EConnection GetConnection();

// The game UI the menu questions are asked of: the running game's unless
// one is set here (null goes back to the game's).
void SetGameUI(CGameUI* ui);
CGameUI* GetGameUI();
}  // namespace CommonCallbacks

// Installs every common callback on the movie's common-callbacks class;
// without the movie or the class nothing is installed.
void InstallCommonCallbacks(u32 movieId);
