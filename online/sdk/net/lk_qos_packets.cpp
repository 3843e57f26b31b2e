#include "online/sdk/net/lk_qos_packets.h"
