/*
 * Holds one process-wide pointer; registering swaps it and returns the previous one for restoring.
 */
#include "filetypes/ui/PatternFields.h"

namespace {
IPatternFields* g_fields = nullptr;
}

IPatternFields* RegisterPatternFields(IPatternFields* fields)
{
    IPatternFields* previous = g_fields;
    g_fields = fields;
    return previous;
}

IPatternFields* GetPatternFields()
{
    return g_fields;
}
