// The folder image index the Previewer sets when it prepares its tree
// control: the system small-icon index of the Windows folder, or -1 when
// the Windows directory cannot be read.
#pragma once

inline int FolderImageIndex = -1;
