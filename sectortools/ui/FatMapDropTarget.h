// The FAT maps' drop target: takes "Cluster Value" data dropped on a map
// and hands it to the map's drop.
#pragma once

#include "platform/afx/ui/OleDataObject.h"
#include "platform/afx/ui/Wnd.h"

class CFatMapCtrl;

// The clipboard format of a dragged cluster number (registered by name once
// per run by whichever side needs it first).
CLIPFORMAT GetClusterValueFormat();

class CFatMapDropTarget {
public:
    CFatMapDropTarget() = default;
    virtual ~CFatMapDropTarget() = default;

    BOOL Register(CWnd* window);
    void Revoke();

    CFatMapCtrl* m_map = nullptr;

private:
    CWnd* m_window = nullptr;
};
