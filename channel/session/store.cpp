#include "channel/session/store.h"
