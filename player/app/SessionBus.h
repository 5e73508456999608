// The D-Bus session bus of the program (Qt's accessibility bridge connects to it at start,
// the browser runtime may too): the desktop's bus, where the environment names one or the
// user's bus socket exists, and none otherwise. Without either, libdbus would start a bus
// for the X display itself (dbus-launch, where installed): it forks this many-threaded
// process and runs code in the child that is not safe after a fork (under the sanitizers
// the child can spin forever on a lock another thread held, and the program's first window
// waits for it), and the bus it starts outlives the program.
#pragma once

namespace session_bus {

// Before the application object and before any thread: where no session bus exists,
// tells every D-Bus client of the process that there is none.
void UseOnlyAnExistingBus();

// The address given to the clients then; an address of no transport they know, so they
// fail to connect instead of starting a bus.
extern const char* const kNoBus;

}  // namespace session_bus
