// What the library does when it is loaded, before any export runs.
#include "media_engine/encode/XvidEncore.h"

namespace {

__attribute__((constructor)) void VorpexAttach() {
  // xvidcore's global state, once, before any conversion makes an encoder.
  XvidGlobalInit();
}

}  // namespace
