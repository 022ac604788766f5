// The database engines a user can scan for, in the order the engine choice
// lists them.
#pragma once

#include <span>

#include "platform/win32/Win32Types.h"

struct DbEngineChoice {
    int engineType;
    const char* name;
    // Sybase: the server-version setting the choice gives the document.
    DWORD sybaseVersion = 0;
};

std::span<const DbEngineChoice> DbEngineChoices();
// The name of an engine type; "?" for one not in the choice.
const char* DbEngineName(int engineType);
