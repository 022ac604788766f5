// Registers the window layer's sender for the messages the archive readers
// send to progress windows (at start-up, and by tests that watch them).
#pragma once

void InstallArchiveWindowSender();
