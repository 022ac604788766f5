// Private to the window layer: registering the list view and header classes
// while the layer starts (RegisterStandardClasses), without the start check.
#pragma once

namespace winui {

// Adds "SysListView32" and "SysHeader32" to the class registry (idempotent).
bool AddListViewClasses();

} // namespace winui
