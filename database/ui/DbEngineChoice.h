// The database engines a user can scan for, in the order the engine choice
// lists them.
#pragma once

#include <span>

struct DbEngineChoice {
    int engineType;
    const char* name;
};

std::span<const DbEngineChoice> DbEngineChoices();
// The name of an engine type; "?" for one not in the choice.
const char* DbEngineName(int engineType);
