#include "online/sdk/net/lk_qos_probe.h"
