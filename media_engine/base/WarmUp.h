// The warm-up thread started by the engine's initialisation: it prepares, once, what the
// first renderer would otherwise pay for on its first picture (display resources, font
// configuration), and traces how long that took.
#pragma once

using WarmUpHook = void (*)();

// Registers work for the warm-up thread; called by engine modules at their set-up.
void SetWarmUpHook(WarmUpHook hook);
// Starts the warm-up thread unless it is still held from an earlier start. Returns at once.
void StartWarmUp();
// Waits for the warm-up thread without a time limit.
void StopWarmUp();
