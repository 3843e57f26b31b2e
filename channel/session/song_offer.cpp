#include "channel/session/song_offer.h"
