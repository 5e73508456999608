// The library's entry does nothing on load or unload; its exports live beside this file.
//
// The library is built once per record type of recorder disk ("1" and "2"); both builds
// handle every protection code and differ only in the tag below, by which a person (or a
// test) tells the files apart. The player swaps one build for the other and restarts.
#include "disk_reader/api/TrevaskExport.h"

#ifndef TREVASK_RECORD_TYPE
#define TREVASK_RECORD_TYPE "1"
#endif

extern "C" __attribute__((used, visibility("hidden"))) const char kTrevaskBuildTag[] =
    "Trevask disk reader, record type " TREVASK_RECORD_TYPE;
