#include "sectortools/ui/FatMapDropTarget.h"

#include "platform/winui/Clipboard.h"
#include "sectortools/ui/FatMapCtrl.h"

CLIPFORMAT GetClusterValueFormat()
{
    static const CLIPFORMAT format = (CLIPFORMAT)::RegisterClipboardFormat("Cluster Value");
    return format;
}

BOOL CFatMapDropTarget::Register(CWnd* window)
{
    m_window = window;
    return window != nullptr;
}

void CFatMapDropTarget::Revoke()
{
    m_window = nullptr;
}
