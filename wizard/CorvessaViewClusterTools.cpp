// The list view's cluster tools from its Tools menu: the cluster range
// compare window over the document's volume.
#include "wizard/CorvessaView.h"

#include "engine/CorvessaDoc.h"

void CCorvessaView::OnClusterCompare()
{
    if (!GetDoc() || !GetDoc()->m_volume)
        return;
    m_clusterCompare.m_document = GetDoc();
    m_clusterCompare.m_ownerView = this;
    m_clusterCompare.ShowTool(this);
}
