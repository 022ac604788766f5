// An edit that tells its owner dialog after every change, so that a hex view
// and a text field stay in step. The owner's kind names what it is:
//   3 and 6  a sector-tool dialog (CEditChangeSink::OnEditChange)
//   4        the signature editor (CSignatureEditOwner::SyncTextAndHex)
//   5        the find-data dialog (CFindDataOwner::SyncTextAndHex)
// Each is called with 1: take the text over. Typed characters and text
// changes reach every kind; right clicks and the release of Insert, Delete
// or V reach kinds 3 to 5.
#pragma once

#include "platform/afx/ui/Controls.h"

// A dialog that keeps a hex view in step with a text edit.
class CEditChangeSink {
public:
    virtual ~CEditChangeSink() = default;
    // 1: the text edit into the hex view; 0: the reverse. Returns 1.
    virtual BOOL OnEditChange(BOOL textToHex) = 0;
};

// The signature editor dialog.
class CSignatureEditOwner {
public:
    virtual ~CSignatureEditOwner() = default;
    // 1: the text field into the pattern; 0: the reverse.
    virtual BOOL SyncTextAndHex(BOOL textToPattern) = 0;
};

// The find-data dialog.
class CFindDataOwner {
public:
    virtual ~CFindDataOwner() = default;
    // 1: the text field into the bytes; 0: the reverse.
    virtual BOOL SyncTextAndHex(BOOL textToBytes) = 0;
};

class CNotifyEdit : public CEdit {
public:
    enum {
        kSectorSearch = 3,
        kSignatureEditor = 4,
        kFindData = 5,
        kSectorTool = 6,
    };

    // The owner must also be of the kind's interface; any other owner is not told.
    void SetOwner(CWnd* owner, int kind)
    {
        m_owner = owner;
        m_ownerKind = kind;
    }

    CWnd* m_owner = nullptr;
    int m_ownerKind = kSectorSearch;

protected:
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()

private:
    // Tells the owner when its kind is one of kinds (a bit per kind).
    void Notify(unsigned kinds);
};
