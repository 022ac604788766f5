// The pages' shared furniture now lives below the subsystems' windows.
#pragma once

#include "ui/PageFurniture.h"
