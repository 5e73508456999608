// Library start-up and shut-down exports.
#include "media_engine/api/VorpexExport.h"
#include "media_engine/base/WarmUp.h"

VORPEX_API int ASF_Initialize() {
  StartWarmUp();
  return 0;
}

VORPEX_API int ASF_UnInitialize() {
  StopWarmUp();
  return 0;
}
