// The folder the last destination question chose, shared for the whole run
// by the save dialogs of every kind of result.
#pragma once

#include "platform/afx/AfxString.h"

// Empty at start; with a trailing backslash once chosen.
CString& LastDestinationFolder();
