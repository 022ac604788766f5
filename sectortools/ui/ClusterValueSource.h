// The "Cluster Value" drag data of the cluster hex window: one 32-bit
// cluster number as the framework's archive stores it (4 bytes, little
// endian), in a shareable global block. The FAT maps read it on a drop.
#pragma once

#include "platform/afx/ui/OleDataObject.h"

class CClusterValueSource : public COleDataSource {
public:
    // The registered format "Cluster Value" (registered on the first call).
    static CLIPFORMAT GetFormat();

    // A source holding the cluster number under the format (nothing when
    // no block could be made: HasValue is then FALSE).
    explicit CClusterValueSource(DWORD cluster);
    BOOL HasValue() const { return GetCachedData(GetFormat()) != nullptr; }

    // The cluster number the data object offers; FALSE when it offers no
    // such data or fewer than 4 bytes of it (a short block is refused, never
    // read past).
    static BOOL ReadValue(COleDataObject* data, DWORD& cluster);
};
