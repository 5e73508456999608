// Marks a function as an export of libTrevask.so: C linkage, plain name, visible.
#pragma once
#define TREVASK_API extern "C" __attribute__((visibility("default")))
