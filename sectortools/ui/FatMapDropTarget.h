// The FAT maps' drop target: takes "Cluster Value" data dropped on a map
// (copy effect) and hands it to the map's drop.
#pragma once

#include "platform/afx/ui/OleDropTarget.h"

class CFatMapCtrl;

class CFatMapDropTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd*) override {}
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    CFatMapCtrl* m_map = nullptr;
};
