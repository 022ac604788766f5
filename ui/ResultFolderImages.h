// The folder image indices the result folder tree publishes when it builds
// its image list, read by the program's other folder trees (the archive
// member trees among them). Folders get no image (-1) until then.
#pragma once

struct ResultFolderImageIndices {
    int closedFolder = -1;
    int openFolder = -1;
    int third = 0;
    int lostDataRoot = 0;
};

inline ResultFolderImageIndices& ResultFolderImages()
{
    static ResultFolderImageIndices indices;
    return indices;
}
