// The touch lanes' zone from the HUD configuration: apart from local play's
// input reading, whose vector type the HUD vocabulary's would clash with.
#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/guitar/guitar_traits.h"

// Fields whose configuration is absent stay zero; with a zero width no touch lies on a lane in
// ReadTouch.
STouchZone CGameponentGuitarLocalPlay::TouchZoneFor(i32 idiom, bool portrait) {
    STouchZone z;
    if (const CHUDCommonConfig* hud = HUDCommonConfig::Get()) {
        const SHUDCommonSettings& s = hud->settings;
        // Idioms other than the phone share one layout for both orientations, while the phone has
        // one for each.
        if (idiom != 0) {
            z.width = s.TouchButtonWidth, z.height = s.TouchButtonHeight, z.x = s.TouchButtonX, z.y = s.TouchButtonY;
        } else if (portrait) {
            z.width = s.PortraitTouchButtonWidth, z.height = s.PortraitTouchButtonHeight;
            z.x = s.PortraitTouchButtonX, z.y = s.PortraitTouchButtonY;
        } else {
            z.width = s.PhoneLandscapeTouchButtonWidth, z.height = s.PhoneLandscapeTouchButtonHeight;
            z.x = s.PhoneLandscapeTouchButtonX, z.y = s.PhoneLandscapeTouchButtonY;
        }
        // The swipe limits are the same for every layout.
        z.minSwipeDistance = s.TouchButtonMinSwipeDistance;
        z.maxVerticalTravel = s.TouchButtonMaxVerticalTravelDistance;
    }
    // The wiggle range comes from the guitar configuration instead; a maximum of zero leaves
    // ReadTouch's whammy at zero.
    if (const CGuitarConfig* cfg = GuitarJudgementConfig::Get()) {
        z.minWiggle = cfg->TouchWhammyMinimumWiggle;
        z.maxWiggle = cfg->TouchWhammyMaximumWiggle;
    }
    return z;
}

