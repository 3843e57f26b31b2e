#include "online/sdk/messages/lk_marketplace_messages.h"
