/*
 * Gives the listener callbacks empty bodies, so events are ignored by default, and answers join
 * requests with a plain yes.
 */
#include "online/sdk/net/session/lk_session_interfaces.h"

lkSessionListener::~lkSessionListener() = default;
void lkSessionListener::onJoinAccepted() {}
void lkSessionListener::onJoinRejected(const lkReference<lkBitBuffer>&) {}
void lkSessionListener::onJoinFailed() {}
void lkSessionListener::onJoined() {}
void lkSessionListener::onMemberJoined(const lkReference<lkConnection>&) {}
void lkSessionListener::onMemberLeft(const lkReference<lkConnection>&) {}
void lkSessionListener::onStateChanged(lkSessionState, lkSessionState) {}
void lkSessionListener::onRoleChanged(lkSessionRole) {}
void lkSessionListener::onMemberListMismatch() {}

lkSessionHandler::~lkSessionHandler() = default;
// Neither buffer is touched: the joiner's data goes unread and no reply data is written.
bool lkSessionHandler::acceptJoin(const lkReference<lkBitBuffer>&, lkBitBuffer&) { return true; }

lkSessionInterceptor::~lkSessionInterceptor() = default;
