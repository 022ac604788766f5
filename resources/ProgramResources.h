// Registers the program's compiled resources and string table (idempotent).
// Call it at start-up before the first resource look-up.
#pragma once

void RegisterProgramResources();
