#include "wizard/ResultListState.h"

int& ResultSortColumn()
{
    static int column = 0;
    return column;
}

int& ResultSortDirection()
{
    static int direction = 1;
    return direction;
}

void ToggleResultSortDirection()
{
    ResultSortDirection() = ResultSortDirection() == 1 ? 2 : 1;
}
