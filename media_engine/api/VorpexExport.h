// Marks a function as an export of libVorpex.so: C linkage, plain name, visible.
#pragma once
#define VORPEX_API extern "C" __attribute__((visibility("default")))
