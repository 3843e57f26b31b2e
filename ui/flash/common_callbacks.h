#pragma once
// The questions every movie of the game may ask from ActionScript (is this a
// phone, is a guitar connected, the text of a string id...), installed as
// static functions of the movies' common-callbacks class. The movies call
// them while they advance, on the game loop.
#include "ui/flash/data_binders.h"

#include "core/ref/ref_counted.h"
#include "core/string/string.h"

#include "render/resources/texture.h"

class CGameUI;

// A texture for an image of a movie: posted as EVENT_SCALEFORM_IMAGE_LOADED
// for the image loader to put into the movie's image resource.
class CEventDataScaleformImageLoaded : public IObject {
    ENGINE_TYPE(CEventDataScaleformImageLoaded)
public:
    CFixedString<260> m_szTextureName;
    // The movie's image resource the texture is for (its export name).
    CFixedString<260> m_szResource;
    FlashKit::Ptr<FlashKit::Movie> m_pMovie;
    Pointer<CTexture> m_pTexture;
    bool m_bNotFound = false;
    void* m_pBatch = nullptr;
    u32 m_uWidth = 1920;
    u32 m_uHeight = 1080;
    u32 m_uFormat = 50;
};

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
