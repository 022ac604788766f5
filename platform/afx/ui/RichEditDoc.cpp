#include "platform/afx/ui/RichEditDoc.h"

#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/RichEditCntrItem.h"
#include "platform/afx/ui/RichEditView.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CRichEditDoc, CDocument)

CRichEditDoc::~CRichEditDoc()
{
    CRichEditDoc::DeleteContents();
}

BOOL CRichEditDoc::OnNewDocument()
{
    DeleteContents();
    if (!CDocument::OnNewDocument())
        return FALSE;
    if (CRichEditView* view = GetView(); view && view->m_hWnd) {
        view->GetRichEditCtrl().SetWindowText("");
        view->GetRichEditCtrl().SetModify(FALSE);
    }
    return TRUE;
}

void CRichEditDoc::DeleteContents()
{
    std::vector<CRichEditCntrItem*> items;
    items.swap(m_items);
    for (CRichEditCntrItem* item : items) {
        item->m_pDocument = nullptr;
        delete item;
    }
}

void CRichEditDoc::Serialize(CArchive& ar)
{
    ar.m_pDocument = this;
    if (CRichEditView* view = GetView())
        view->Serialize(ar);
}

CRichEditView* CRichEditDoc::GetView() const
{
    for (int i = 0; i < GetViewCount(); ++i)
        if (auto* view = dynamic_cast<CRichEditView*>(CDocument::GetView(i)))
            return view;
    return nullptr;
}

void CRichEditDoc::AddItem(CRichEditCntrItem* item)
{
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return;
    if (item->m_pDocument && item->m_pDocument != this)
        item->m_pDocument->RemoveItem(item);
    m_items.push_back(item);
    item->m_pDocument = this;
}

void CRichEditDoc::RemoveItem(CRichEditCntrItem* item)
{
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    item->m_pDocument = nullptr;
}

void CRichEditDoc::OnUpdateEditLinksMenu(CCmdUI* cmdUI)
{
    if (cmdUI)
        cmdUI->Enable(FALSE);
}

void CRichEditDoc::OnEditLinks() {}

void CRichEditDoc::OnUpdateObjectVerbMenu(CCmdUI* cmdUI)
{
    if (cmdUI)
        cmdUI->Enable(FALSE);
}
