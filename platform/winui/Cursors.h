// Private to the window layer: cursor handles as Qt cursors.
#pragma once

#include "platform/winui/WinUser.h"

#include <QCursor>

namespace winui {

// The Qt cursor of a cursor handle: a standard IDC_* id as its Qt shape, a
// loaded cursor as a bitmap cursor with its hot spot, null as a blank
// cursor; the arrow for a handle that is no cursor. UI thread.
QCursor QtCursorOf(HCURSOR cursor);

} // namespace winui
