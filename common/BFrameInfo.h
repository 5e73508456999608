/* The side-data record that info and alarm packets carry from the readers to the players,
 * out through the engine's side-data callback and into the player's intake, and its blocks.
 *
 * A record is a 16-bit flags word (bit n: block n present), a 16-bit header length (the
 * offset of the first block) and the present blocks in bit order. The structs below are the
 * decoded forms with the byte layouts the callers across the export boundary expect; the
 * bytes of a record are always read and written at explicit offsets (common/BFrameRecord.h).
 *
 * The structs are plain C, because the engine's public header (Vorpex.h) hands out
 * GpsInfo_t from here; the constants are C++ only. */
#pragma once
#include <stddef.h>
#include <stdint.h>

/* The record's head; its blocks follow from header_length on. */
typedef struct BFrameInfo_t {
  uint16_t flags;
  uint16_t header_length;
} BFrameInfo_t;

/* G-sensor sample; the axes are in hundredths. */
typedef struct GSensorInfo_t {
  int16_t x;
  int16_t y;
  int16_t z;
  int16_t scale; /* divisor the chart scales the axes by */
  uint32_t reserved;
} GSensorInfo_t;

/* Speed and ignition, only in recorder-stored records. */
typedef struct SpeedInfo_t {
  uint8_t acc;         /* non-zero: ignition on */
  uint8_t recorder[9]; /* the recorder's; carried, never read */
  int16_t speed_x10;
} SpeedInfo_t;

/* One GPS fix, 24 bytes. */
typedef struct GpsInfo_t {
  uint8_t status; /* 'A' valid, 'V' void */
  uint8_t unit;   /* 0 km/h, 1 mph */
  uint16_t speed; /* hundredths of the unit */
  uint8_t lat_deg;
  uint8_t lat_min;
  uint8_t lon_deg;
  uint8_t lon_min;
  int32_t lat_sec; /* seconds x 10,000,000 */
  int32_t lon_sec;
  uint16_t heading; /* hundredths of a degree */
  char ns;          /* 'N' or 'S' */
  char ew;          /* 'E' or 'W' */
  uint32_t reserved;
} GpsInfo_t;

typedef struct IoEventInfo_t {
  int32_t code;  /* 0: told by the type; 19 overturned; 25 collision */
  int32_t type;  /* used when the code is 0 */
  int32_t state; /* non-zero on */
  uint8_t reserved[132];
} IoEventInfo_t;

#ifdef __cplusplus
// Flags bits.
enum : uint16_t {
  kBFrameGSensorHead = 1u << 0,  // X, Y, Z, scale (8 bytes)
  kBFrameGSensorTail = 1u << 1,  // the reserved word (4 bytes)
  kBFrameSpeed = 1u << 2,        // SpeedInfo_t (12 bytes)
  kBFrameGps = 1u << 3,          // GpsInfo_t (24 bytes)
  kBFrameIoEvent = 1u << 4,      // IoEventInfo_t (144 bytes)
};

// The header length of every record the engine builds.
constexpr uint16_t kBFrameHeaderLength = 4;
constexpr int kBFrameBlockCount = 5;
// Size of block n in the packed order of recorder-stored records.
constexpr uint32_t kBFrameBlockSize[kBFrameBlockCount] = {8, 4, 12, 24, 144};

// First 32-bit words (flags, then header length 4) of the records the engine builds.
constexpr uint32_t kBFrameWordEvent = 0x40010;
constexpr uint32_t kBFrameWordGps = 0x40008;
constexpr uint32_t kBFrameWordDiskGSensor = 0x40001;
constexpr uint32_t kBFrameWordBsdGSensor = 0x40002;

// Whole sizes of the records the engine builds.
constexpr int32_t kBFrameEventRecordSize = 4 + 144;
constexpr int32_t kBFrameGpsRecordSize = 4 + 24;
constexpr int32_t kBFrameGSensorRecordSize = 4 + 12;

// IO event types and alarm codes of IoEventInfo_t.
enum : int32_t {
  kIoCodeByType = 0,
  kIoCodeOverturn = 19,
  kIoCodeCollision = 25,
  kIoTypeNone = 0,
  kIoTypePanic = 16,
  kIoTypeBlues = 22,
  kIoTypeSiren = 23,
  kIoTypeTurnRight = 24,
  kIoTypeTurnLeft = 25,
  kIoTypeBrake = 26,
  kIoTypeReverse = 27,
};

static_assert(sizeof(BFrameInfo_t) == 4, "record header is 4 bytes");
static_assert(sizeof(GSensorInfo_t) == 12, "GSensorInfo_t is 12 bytes");
static_assert(offsetof(GSensorInfo_t, scale) == 6 && offsetof(GSensorInfo_t, reserved) == 8,
              "GSensorInfo_t layout");
static_assert(sizeof(SpeedInfo_t) == 12, "SpeedInfo_t is 12 bytes");
static_assert(offsetof(SpeedInfo_t, speed_x10) == 10, "SpeedInfo_t layout");
static_assert(sizeof(GpsInfo_t) == 24, "GpsInfo_t is 24 bytes");
static_assert(offsetof(GpsInfo_t, lat_sec) == 8 && offsetof(GpsInfo_t, lon_sec) == 12 &&
                  offsetof(GpsInfo_t, heading) == 16 && offsetof(GpsInfo_t, ns) == 18 &&
                  offsetof(GpsInfo_t, reserved) == 20,
              "GpsInfo_t layout");
static_assert(sizeof(IoEventInfo_t) == 144, "IoEventInfo_t is 144 bytes");
static_assert(offsetof(IoEventInfo_t, state) == 8 && offsetof(IoEventInfo_t, reserved) == 12,
              "IoEventInfo_t layout");
#endif
