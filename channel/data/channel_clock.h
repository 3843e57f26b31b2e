#pragma once
// The clock a channel's window is read by: the remote time for a live
// channel, a settable time for a tutorial channel.
#include "core/time/time_value.h"

class IChannelClock {
public:
    virtual ~IChannelClock() = default;
    virtual CTimeValue GetTime() const = 0;
    virtual void SetTime(const CTimeValue& time) = 0;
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
