// A multi-line edit whose first lines cannot be typed into: while the
// selection touches a protected line, every key but the arrows is kept from
// it (it tells the dialog manager it wants no keys).
#pragma once

#include "platform/afx/ui/Controls.h"

class CProtectedLineEdit : public CEdit {
public:
    // Lines 0 to lastLine are protected.
    CProtectedLineEdit* SetProtectedLines(int lastLine)
    {
        m_lastProtectedLine = lastLine;
        return this;
    }
    BOOL PreTranslateMessage(MSG* msg) override;

    CString m_text; // kept for the dialogs that fill it; nothing reads it
    BOOL m_blockKeys = TRUE;
    int m_lastProtectedLine = 0;

protected:
    afx_msg UINT OnGetDlgCode();
    DECLARE_MESSAGE_MAP()

private:
    // A key that edits the text when it goes down (the edit acts on key-down).
    static bool EditsOnKeyDown(WPARAM key);
};
