// What the result lists of the program share for the whole run: the sort
// column and direction.
#pragma once

#include "wizard/saving/LastDestination.h"

// The column id of the result pages (0 name, 1 size, 2 type, 3 modified,
// 4 folder, 5 state); 0 at start.
int& ResultSortColumn();
// 1 ascending (at start), 2 descending.
int& ResultSortDirection();
// 1 becomes 2, anything else 1.
void ToggleResultSortDirection();
