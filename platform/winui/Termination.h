// A termination request from the system (SIGTERM, SIGINT, SIGHUP) handed to
// the program on its UI thread, so it can close its windows as the user
// would and end normally.
#pragma once

namespace winui {

// After StartUi: the signals no longer end the process at once; each one
// calls onTerminate from the event loop of the UI thread. A signal that
// was blocked and is pending is handled as soon as the loop runs.
void InstallTerminationHandler(void (*onTerminate)());

} // namespace winui
