/* Compile-time checks of record layouts that hold in C11 and C++ alike, for the public
 * headers of both libraries. */
#pragma once

#ifdef __cplusplus
#define QOR_LAYOUT_CHECK(cond, text) static_assert(cond, text)
#else
#define QOR_LAYOUT_CHECK(cond, text) _Static_assert(cond, text)
#endif
