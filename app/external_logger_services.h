#pragma once
// What the session logger reads of the online clients and the shop.
#include "game/rules/external_logger.h"

namespace AppExternalLoggerServices {
// The process's services, as installed.
IExternalLoggerServices& Get();
void Install();
void Uninstall();
}  // namespace AppExternalLoggerServices
