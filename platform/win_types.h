// The few Windows-shaped types that cross this system's C exports, defined here so the
// export records keep their byte layouts on Linux. Handles are pointer-sized opaque values.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t COLORREF; /* 0x00BBGGRR */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;

/* A window is a display target of the host application (see docs/display-target.md). */
typedef struct QorWindow* HWND;
/* A device context is a canvas valid during one callback (see docs/display-target.md). */
typedef struct QorCanvas* HDC;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define QOR_RGB(r, g, b) ((COLORREF)(((uint32_t)(uint8_t)(r)) | ((uint32_t)(uint8_t)(g) << 8) | ((uint32_t)(uint8_t)(b) << 16)))

/* Calendar date and time, 16 bytes as on the recorder side. */
typedef struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;

/* 100-nanosecond intervals since 1601-01-01 00:00 UTC, as two 32-bit halves. */
typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

#ifdef __cplusplus
}
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");
static_assert(sizeof(FILETIME) == 8, "FILETIME is 8 bytes");
static_assert(sizeof(HWND) == sizeof(void*), "window handles are pointer-sized");
#endif
