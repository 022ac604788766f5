// CRichEditDoc: the document of a rich edit view. It serialises through its
// view (the text as RTF, or as plain text) and owns the items made for
// embedded objects. Embedded objects themselves are not kept: the RTF
// reader skips their groups, so the item commands answer as disabled.
#pragma once

#include "platform/afx/ui/CmdUI.h"
#include "platform/afx/ui/WinApp.h"

#include <vector>

// Item commands of a container document.
#define ID_OLE_INSERT_NEW 0xE200
#define ID_OLE_EDIT_LINKS 0xE201
#define ID_OLE_EDIT_CONVERT 0xE202
#define ID_OLE_EDIT_CHANGE_ICON 0xE203
#define ID_OLE_EDIT_PROPERTIES 0xE204
#define ID_OLE_VERB_FIRST 0xE210
#define ID_OLE_VERB_LAST 0xE21F

class CArchive;
class CRichEditCntrItem;
class CRichEditView;

// What the control tells of an embedded object (kept for the signature of
// CreateClientItem; the control never makes one).
struct REOBJECT {
    DWORD cbStruct = sizeof(REOBJECT);
    LONG cp = 0;
    DWORD dvaspect = 0;
    DWORD dwFlags = 0;
    DWORD dwUser = 0;
};

class CRichEditDoc : public CDocument {
    DECLARE_DYNAMIC(CRichEditDoc)
public:
    CRichEditDoc() = default;
    ~CRichEditDoc() override;

    // The base's new document with an empty view.
    BOOL OnNewDocument() override;
    // Deletes the items.
    void DeleteContents() override;
    // The text through the view (RTF when m_bRTF).
    void Serialize(CArchive& ar) override;
    // A new item for an object of this document.
    virtual CRichEditCntrItem* CreateClientItem(REOBJECT* object = nullptr) const = 0;

    // The first rich edit view showing the document.
    CRichEditView* GetView() const;

    // Items (owned); an item adds itself when made with this container.
    void AddItem(CRichEditCntrItem* item);
    void RemoveItem(CRichEditCntrItem* item);
    int GetItemCount() const { return (int)m_items.size(); }
    CRichEditCntrItem* GetItem(int index) const { return m_items[(size_t)index]; }

    BOOL m_bRTF = TRUE;

protected:
    // The item commands, for the maps of derived documents: no linked or
    // embedded object is ever present, so each answers disabled.
    afx_msg void OnUpdateEditLinksMenu(CCmdUI* cmdUI);
    afx_msg void OnEditLinks();
    afx_msg void OnUpdateObjectVerbMenu(CCmdUI* cmdUI);

private:
    std::vector<CRichEditCntrItem*> m_items;
};
