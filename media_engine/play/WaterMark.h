// The watermark test of protected recordings: the recorder stamps the last four bytes of
// each frame so that, mixed with the frame's length, three bytes give a fixed tag. A frame
// changed after recording (cut, re-encoded, patched) fails it.
#pragma once
#include <cstdint>

// Mixes the frame's last four bytes with its length (what the recorder stamps).
uint32_t WaterMarkValue(const uint8_t* frame, int32_t length);
// True when the frame carries a valid stamp; false for frames of fewer than 4 bytes.
bool CheckWaterMark(const uint8_t* frame, int32_t length);
