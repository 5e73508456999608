// The main window's private messages and timers. Heap payloads of the side-data messages
// are blocks from std::malloc; the handler frees them with std::free whatever it shows.
// Qt-free: the side-data intake, which runs on engine threads and is fuzzed without Qt,
// posts these numbers.
#pragma once
#include <cstdint>

namespace mainmsg {

constexpr uint32_t WM_SETTINGS_APPLIED = 0x0465;
constexpr uint32_t WM_PLAY_END = 5125;
constexpr uint32_t WM_GPS_INFO = 5126;      // wParam: 24-byte GpsInfo_t copy; lParam: tick count
constexpr uint32_t WM_SPEED_INFO = 5127;    // wParam: 12-byte SpeedInfo_t copy
constexpr uint32_t WM_GSENSOR_INFO = 5128;  // wParam: 8-byte copy; lParam: 4-byte copy or 0
constexpr uint32_t WM_VIDEO_SIZE = 5139;    // wParam: player index
constexpr uint32_t WM_IO_EVENT = 5140;      // wParam: 144-byte IoEventInfo_t copy; lParam: SYSTEMTIME copy
constexpr uint32_t WM_SHOW_LOADING = 5141;
constexpr uint32_t WM_HIDE_LOADING = 5142;
// Posted when a recording closes: the side-data messages it posted before are dropped.
constexpr uint32_t WM_SIDE_DATA_FENCE = 0x0480;

constexpr uint32_t WM_MSG_0x401 = 0x0401;
constexpr uint32_t WM_TIME_MESSAGE = 0x0402;
constexpr uint32_t WM_RESUME_MESSAGE = 0x0404;

// Timers.
constexpr uint32_t kTimerPlayClock = 2;
constexpr uint32_t kTimerWindowDisabler = 1000;
constexpr uint32_t kTimerMapInit = 1001;
constexpr uint32_t kTimerShowLoading = 1002;
constexpr uint32_t kTimerHideLoading = 1003;
constexpr uint32_t kTimerMaximise = 1004;
// A seek's two sound steps, 300 ms apart: the sound stops, then channel 0's plays.
constexpr uint32_t kTimerSeekStopSound = 2001;
constexpr uint32_t kTimerSeekPlaySound = 2002;
constexpr uint32_t kSeekSoundDelayMs = 300;

// The first parameter of the WM_CLOSE that the map browser's close handler posts once the
// browser is gone: the window may now really close.
constexpr uintptr_t kFinalCloseParam = 2;

}  // namespace mainmsg
