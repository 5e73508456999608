// The media engine's exports the player calls. The engine grows its export set in
// parallel; the player declares here only those that exist.
#pragma once

extern "C" {
int ASF_Initialize();
int ASF_UnInitialize();
}
