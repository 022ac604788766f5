// The folder image indices the result folder tree publishes when it builds
// its image list, read by the program's other folder trees. Stand-in values
// until the result folder tree sets them: -1 (no image) until then.
#pragma once

inline int g_closedFolderImage = -1;
inline int g_openFolderImage = -1;
