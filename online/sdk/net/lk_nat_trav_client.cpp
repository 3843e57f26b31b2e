#include "online/sdk/net/lk_nat_trav_client.h"

void lkNATTravListener::onNATTravSucceeded(const lkReference<lkCommonAddr>&, const lkAddr&) {}
void lkNATTravListener::onNATTravFailed(const lkReference<lkCommonAddr>&) {}
