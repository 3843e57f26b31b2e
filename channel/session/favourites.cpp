#include "channel/session/favourites.h"
