// A hex byte field on an edit: the bytes as upper-case pairs separated by
// spaces. Pattern editors use it beside a text field and are told of edits.
#pragma once

#include "platform/afx/ui/Controls.h"
#include "platform/win32/Win32Types.h"

#include <vector>

class CHexViewCtrl : public CEdit {
public:
    // At most this many bytes are held.
    static constexpr int kMaxBytes = 512;

    // Replaces the bytes (at most kMaxBytes of them).
    void SetData(const BYTE* bytes, int count, BOOL redraw = TRUE);
    // Copies the bytes (at most size) into buffer, with a zero after them
    // when there is room; returns their count + 1.
    int GetData(BYTE* buffer, int size) const;
    void SetDisplayOptions(DWORD options) { m_displayOptions = options; }
    // Edits are reported to the owner (kind 4: the signature editor, 5: the
    // find-data dialog, each asked to take the bytes over into its text field).
    void SetNotify(CWnd* owner, int kind);

    DWORD m_displayOptions = 0;
    CWnd* m_notifyOwner = nullptr;
    int m_notifyKind = 0;

protected:
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()

private:
    // The bytes of the field's text: pairs of hex digits, anything else
    // separating them.
    std::vector<BYTE> ParseText() const;
    bool m_settingText = false;
};
