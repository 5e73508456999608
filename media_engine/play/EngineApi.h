// The export records and callback types as the engine itself sees them: the public header
// without its own copies of the records that engine headers define (PwdItem_t and the
// optional blocks).
#pragma once
#ifndef VORPEX_ENGINE_BUILD
#define VORPEX_ENGINE_BUILD 1
#endif
#include "media_engine/api/Vorpex.h"
