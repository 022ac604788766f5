// Registers what the recognisers use of this library.
#pragma once

void RegisterHistoryServices();
void UnregisterHistoryServices();
