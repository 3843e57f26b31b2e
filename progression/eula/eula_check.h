#pragma once
// Whether a EULA version the online configuration names is newer than the
// one the player accepted.
#include "core/base/types.h"
#include "online/clients/config_listeners.h"

struct SEulaRecord;

// Loaded record: false when no version is accepted (negative, also once
// marked outdated) or the accepted one is the same or newer; otherwise
// true, after storing the accepted version negated when the record marks
// outdated versions. Not loaded yet: the first version offered is
// remembered, and the answer is false.
bool CheckEulaVersion(SEulaRecord& record, i32 version);

// The check over the game data's record; false without game data.
class CEulaVersionCheck final : public IEulaVersionCheck {
public:
    bool CheckEulaVersion(i32 version) override;
};

namespace EulaVersionCheck {
// Installs the check for the "EULAVersion" listener.
void Install();
void Uninstall();
}  // namespace EulaVersionCheck
