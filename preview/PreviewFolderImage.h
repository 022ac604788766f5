// The folder image index the Previewer sets when it prepares its tree
// control: the system small-icon index of a folder, or -1. Stand-in value
// until the Previewer sets it.
#pragma once

inline int g_previewFolderImage = -1;
