// Widgets belong to the GUI thread: engine callbacks, display targets and workers post to
// it and never touch a widget themselves. The kit checks this where it touches widgets on
// a caller's behalf; a program may install a handler that makes a touch off the GUI thread
// fatal (the test programs do, so such a touch fails the test run).
#pragma once

namespace uikit {

using OffGuiThreadHandler = void (*)(const char* what);

// The handler called for a touch off the GUI thread (null: the touch is only traced).
void SetOffGuiThreadHandler(OffGuiThreadHandler handler);
// True on the thread that runs the application's event loop (also before there is one).
bool OnGuiThread();
// Reports `what` through the handler when called off the GUI thread.
void CheckGuiThread(const char* what);

}  // namespace uikit
