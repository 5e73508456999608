// Process-wide switch of the players: whether watermarked recordings get an on-screen
// verdict (off at start).
#pragma once

void SetWaterMarkSwitch(int on);
bool WaterMarkSwitch();
