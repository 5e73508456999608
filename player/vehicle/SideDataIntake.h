// The player's side-data intake: the engine hands each side-data record of the playing
// recording to the main window's callback, on an engine thread and only for the call. The
// split here reads the record's blocks by the recording's kind, copies each block it knows
// into a heap block of its own and posts it to the window, which shows the data and frees
// the copies on its own thread.
//
// Qt-free and engine-free: it runs on engine threads (it only allocates, copies and posts)
// and is fuzzed on its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// How the blocks of a record lie, by the kind of recording that plays.
enum class SideDataKind : int {
  kNone = 0,  // ASF, AVI and anything else: nothing is posted
  kBsd264,    // ".264": one block per record, at the header length
  kQor,       // ".qor": the recorder's packed order
  kDisk3521,  // recorder disks: one block per record, at the header length
};

// The kind of a recording path: its last four characters without regard to case, as the
// engine chooses its reader (".264"; ".qor" and "qorx"; "3521" of a block path); kNone for
// any other path, a shorter one or null.
SideDataKind SideDataKindOfPath(const char* path);

// Posts one message to the window; false when it could not be posted (the caller then
// still owns the payload and frees it).
using SideDataPostFn = bool (*)(void* user, uint32_t message, WPARAM wparam, LPARAM lparam);

// Splits one record of `length` bytes and posts, in this order and each only for a block
// that lies wholly inside the record:
//   WM_GSENSOR_INFO  wParam: 8-byte copy (X, Y, Z, scale); lParam: 4-byte copy of the
//                    reserved word (0 in the copy when a ".qor" record's bit 0 alone leaves
//                    no room for it)
//   WM_SPEED_INFO    wParam: 12-byte SpeedInfo_t copy (".qor" only); lParam: 0
//   WM_GPS_INFO      wParam: 24-byte GpsInfo_t copy; lParam: `tick`
//   WM_IO_EVENT      wParam: 144-byte IoEventInfo_t copy; lParam: heap SYSTEMTIME of the
//                    record's time (`pts_us` / 1,000,000 as UTC seconds)
// Blocks are std::malloc'd. Nothing is posted for kNone, a record shorter than 4 bytes or a
// header length below 4.
void SplitSideData(SideDataKind kind, const void* record, int32_t length, uint64_t pts_us, uint32_t tick,
                   SideDataPostFn post, void* user);

// Frees the payload of a side-data message (both blocks of WM_GSENSOR_INFO and
// WM_IO_EVENT); any other message has none.
void FreeSideDataMessage(uint32_t message, WPARAM wparam, LPARAM lparam);

// The broken-down UTC time of a record's presentation time in microseconds (day of week and
// milliseconds 0). Beyond the calendar's last year (30827) the date fields are 0 and only
// the time of day is set.
SYSTEMTIME SideDataEventTime(uint64_t pts_us);
