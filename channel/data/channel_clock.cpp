/*
 * Reads the live channel's time from ScheduleTimeSource afresh on each call.
 */
#include "channel/data/channel_clock.h"

#include "game/rules/scheduled_content.h"

CTimeValue CLiveChannelClock::GetTime() const { return CTimeValue::FromMs(ScheduleTimeSource::CurrentTime()); }
