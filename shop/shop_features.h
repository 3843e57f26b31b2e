#pragma once
// The inventory, shop and commerce features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"
#include "shop/commerce/commerce.h"

namespace ShopFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
}
