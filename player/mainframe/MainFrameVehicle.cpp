// The vehicle data beside the pictures: the side-data records the engine hands over while
// a recording plays, the first GPS fix of a recording and the indicators after a seek.
#include "player/mainframe/MainFrame.h"

// SEAM(side-data intake): splits the record into its blocks and posts a heap copy of each
// to this window (WM_GSENSOR_INFO, WM_SPEED_INFO, WM_GPS_INFO, WM_IO_EVENT). Runs on an
// engine thread: it touches no widget and calls no engine export.
void CMainFrame::OnSideData(int32_t, const void*, int32_t, uint32_t, uint32_t) {}

// SEAM(vehicle position): ASF_ReadFirstGPSInfo (handle, 0, 500) and, for a fix that
// converts, the map marker and the speed; called after an open, before play starts.
void CMainFrame::ShowFirstGpsInfo() {}

// SEAM(vehicle data): clears on-screen text line 0 and the four indicators after a seek.
void CMainFrame::ResetIndicators() {}
