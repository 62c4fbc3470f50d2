/*
 * Hands out the installed ad service, or one shared NoAdService, built on first need, while none
 * is installed.
 */
#include "game/Managers/ad_services.h"

#include "game/Managers/no_ad_service.h"

namespace AdServices {

namespace {
IAdService* g_installed = nullptr;
}  // namespace

IAdService& Get() {
    if (g_installed) return *g_installed;
    static NoAdService standIn;
    return standIn;
}

void Install(IAdService* service) { g_installed = service; }

}  // namespace AdServices
