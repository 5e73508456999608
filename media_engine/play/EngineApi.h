// The export records and callback types as the engine itself sees them: the public header
// without its own copies of the records that engine headers define (GpsInfo_t, PwdItem_t).
#pragma once
#ifndef VORPEX_ENGINE_BUILD
#define VORPEX_ENGINE_BUILD 1
#endif
#include "media_engine/api/Vorpex.h"
