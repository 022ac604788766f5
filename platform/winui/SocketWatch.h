// The window layer's watcher of asynchronously selected sockets.
#pragma once

namespace winui {
void InstallSocketWatch();
void RemoveSocketWatch();
}
