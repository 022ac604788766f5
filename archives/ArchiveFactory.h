// The factory table: the one place that names every archive reader.
#pragma once

class CArchiveReader;

enum : int {
    ARCHIVE_KIND_TAR = 11,
    ARCHIVE_KIND_ZIP = 15,
    ARCHIVE_KIND_GZIP = 57,
    ARCHIVE_KIND_ALZ = 70,
    ARCHIVE_KIND_RAR = 72,
    ARCHIVE_KIND_LHA = 300,
};

class CArchiveFactory {
public:
    // A new reader of the kind, owned by the caller; null for unknown kinds.
    CArchiveReader* CreateArchiveReader(int kind);
};

CArchiveFactory* GetArchiveFactory();
void ReleaseArchiveFactory();
