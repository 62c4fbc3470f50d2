// The ad service the running game uses, chosen once by the composition root (house ads, or
// none). Until one is installed the none provider stands in, so code and tests that never
// choose still behave: no video is ever ready and every continuation is granted at once.
#pragma once

#include "game/Managers/ad_service.h"

namespace AdServices {

IAdService& Get();
// Installs `service` (owned by the caller, which keeps it alive for as long as any
// AdManager uses it); nullptr returns to the stand-in.
void Install(IAdService* service);

}  // namespace AdServices
