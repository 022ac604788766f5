// The shape the menu pages share: a column of skin buttons from a table,
// Help, the hidden logo, optionally Back, and the page text in its rich edit.
// A button sends its command to the frame; on some pages pointing at a
// button shows that button's text.
#pragma once

#include "wizard/PageFurniture.h"

#include <array>
#include <cstddef>

struct MenuButton {
    int id;
    UINT up, down, hover; // 0, 0, 0: no bitmaps (the button stays hidden)
    int x, y;
    UINT command;  // what is sent to the frame; 0: the page decides (OnMenuButton)
    UINT hoverRtf; // the page text shown while pointing at it; 0: none
};

class CMenuPageBase : public CWizardPage {
public:
    static constexpr size_t kMaxButtons = 6;

    CMenuPageBase(UINT templateId, CWnd* parent, const MenuButton* buttons, size_t count, UINT pageRtf, BOOL hasBack);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CSkinButton* Button(int id);
    CRichEditCtrl& PageText() { return m_text; }

protected:
    // A button whose table command is 0; the page's own action.
    virtual void OnMenuButton(int id) { (void)id; }

    std::array<CSkinButton, kMaxButtons> m_buttons;
    CSkinButton m_help;
    CSkinButton m_logo;
    CSkinButton m_back;
    CRichEditCtrl m_text;

private:
    const MenuButton* m_table;
    size_t m_count;
    UINT m_pageRtf;
    BOOL m_hasBack;
};
