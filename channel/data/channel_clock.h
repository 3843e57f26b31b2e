#pragma once
// The clock a channel's window is read by: the remote time for a live
// channel, a settable time for a tutorial channel.
#include "core/time/time_value.h"
#include "game/rules/scheduled_content.h"

class IChannelClock : public IScheduleTimeSource {
public:
    virtual CTimeValue GetTime() const = 0;
    virtual void SetTime(const CTimeValue& time) = 0;
    // The channel's schedule requests are read by it.
    i64 CurrentTime() const override { return GetTime().GetMs(); }
};

// The remote time provider's current time; SetTime is ignored.
class CLiveChannelClock final : public IChannelClock {
public:
    CTimeValue GetTime() const override;
    void SetTime(const CTimeValue&) override {}
};

// Holds the time it is given (0 until set).
class CTutorialChannelClock final : public IChannelClock {
public:
    CTimeValue GetTime() const override { return m_tTime; }
    void SetTime(const CTimeValue& time) override { m_tTime = time; }

private:
    CTimeValue m_tTime;
};
