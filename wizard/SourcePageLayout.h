// The list panel of the source selection pages; the rest of their furniture
// is the pages' common one.
#pragma once

#include "wizard/PageFurniture.h"

constexpr int kListLeft = 50;
constexpr int kListTop = 150;
constexpr int kListWidth = 330;
constexpr int kListHeight = 300;
