#pragma once
// Installs the channel overview pages' services: the marketing feeds over
// the online clients, the shop's item lists through the channel store,
// the platform store and the marketplace queue of the shop, and the guide's
// unlock flags.
#include "core/ref/ref_counted.h"

class CCRMItem;
class IOverviewFeed;

namespace OverviewMenuServices {
void Install();
void Uninstall();
// A received record as the menus hold it until a feed takes it.
Pointer<CRefCounted> HoldRecord(const CCRMItem& item);
// The record a feed of these services shows or checks; null for another feed.
const CCRMItem* FeedRecord(const IOverviewFeed* feed);
}  // namespace OverviewMenuServices
