// The list view's Internet history viewer and Messenger log window: both
// made on first use, owned by the view and kept until it goes.
#include "wizard/CorvessaView.h"

#include "engine/CorvessaDoc.h"
#include "resources/resource.h"

void CCorvessaView::OpenHistoryViewer()
{
    if (!HasListAndVolume())
        return;
    if (!m_history.m_hWnd) {
        m_history.m_document = GetDoc();
        m_history.m_ownerView = this;
        m_history.m_ownerList = &GetListCtrl();
        if (!m_history.Create(IDD_HISTORY_VIEWER, this))
            return;
    }
    m_history.ShowWindow(SW_SHOW);
    m_history.Refresh();
    m_history.FocusListPane();
}

void CCorvessaView::RefreshHistoryViewer()
{
    if (m_history.m_hWnd && ::IsWindowVisible(m_history.m_hWnd))
        m_history.Refresh();
}

void CCorvessaView::OnMessengerLog()
{
    if (!HasListAndVolume())
        return;
    if (const CFileRecord* record = GetFocusedRecord())
        m_messengerLog.ShowLog(this, GetDoc(), record);
}
