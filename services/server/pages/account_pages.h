// The sign-in pages (sign-up, sign-in, sign-out, friends, the OAuth consent) are registered
// by RegisterAccountPages in accounts/handlers.h.
#pragma once
#include "services_server/accounts/handlers.h"
