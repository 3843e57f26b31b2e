#include "online/sdk/messages/lk_reward_event.h"
