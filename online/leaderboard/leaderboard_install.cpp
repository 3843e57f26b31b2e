/*
 * Makes the service and the adapter set on first use and never deletes them, so their references
 * stay valid. Uninstall undoes Install in reverse order.
 */
#include "online/leaderboard/leaderboard_install.h"

CLeaderboardServiceStandIn& OnlineLeaderboards::Service() {
    static CLeaderboardServiceStandIn* service = new CLeaderboardServiceStandIn();
    return *service;
}

CLeaderboardAdapterSet& OnlineLeaderboards::Adapters() {
    static CLeaderboardAdapterSet* adapters = new CLeaderboardAdapterSet();
    return *adapters;
}

void OnlineLeaderboards::Install() {
    Service().Install();
    Adapters().Install();
}

void OnlineLeaderboards::Uninstall() {
    Adapters().Uninstall();
    Service().Uninstall();
}
