/*
 * Drives a menu page from its button table. m_table and m_buttons share one index, so entry i
 * describes button i in placing, lookup, commands and pointing. Commands are tried against the
 * table first, then against the shared Help, logo and Back handling, then go to the base class.
 */
#include "wizard/MenuPageBase.h"

// The count is cut to the size of m_buttons: a table of 8 entries would use its first 6. The table
// itself is not copied and must outlive the page.
CMenuPageBase::CMenuPageBase(UINT templateId, CWnd* parent, const MenuButton* buttons, size_t count, UINT pageRtf,
                             BOOL hasBack)
    : CWizardPage(templateId, parent), m_table(buttons), m_count(count < kMaxButtons ? count : kMaxButtons),
      m_pageRtf(pageRtf), m_hasBack(hasBack)
{
}

BOOL CMenuPageBase::OnInitDialog()
{
    CWizardPage::OnInitDialog();
    for (size_t i = 0; i < m_count; ++i) {
        const MenuButton& b = m_table[i];
        if (b.up == 0) {
            // Nothing to show: bound for its commands, never visible.
            if (m_buttons[i].SubclassDlgItem((UINT)b.id, this))
                m_buttons[i].ShowWindow(SW_HIDE);
            continue;
        }
        PlaceSkinButton(this, m_buttons[i], {b.id, b.up, b.down, b.hover, b.x, b.y});
    }
    PlaceHelpAndLogo(this, m_help, m_logo);
    if (m_hasBack)
        PlaceBackButton(this, m_back);
    PreparePageText(this, m_text, m_pageRtf);
    return TRUE;
}

CSkinButton* CMenuPageBase::Button(int id)
{
    for (size_t i = 0; i < m_count; ++i)
        if (m_table[i].id == id)
            return &m_buttons[i];
    return nullptr;
}

BOOL CMenuPageBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only commands with notification code 0 and no control handle are matched with the table.
    if (lParam != 0 || HIWORD(wParam) != 0)
        return CWizardPage::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    for (size_t i = 0; i < m_count; ++i) {
        if (m_table[i].id != id)
            continue;
        if (m_table[i].command != 0)
            SendPageCommand(this, m_table[i].command); // the page may be gone now
        else
            OnMenuButton(id);
        // Returns without reading any member, since the send above may have destroyed this object.
        return TRUE;
    }
    if (HandlePageFurnitureCommand(this, id, m_hasBack != 0))
        return TRUE;
    return CWizardPage::OnCommand(wParam, lParam);
}

BOOL CMenuPageBase::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A skin button reports being pointed at with this code; other notifications go to the base
    // class.
    if (!header || header->code != (UINT)NM_SETFOCUS)
        return CWizardPage::OnNotify(wParam, lParam, result);
    for (size_t i = 0; i < m_count; ++i) {
        if (m_table[i].id == (int)header->idFrom) {
            // With 0 the present text stays, including one left by a button pointed at earlier.
            if (m_table[i].hoverRtf != 0)
                ShowPageText(m_text, m_table[i].hoverRtf);
            break;
        }
    }
    return TRUE;
}
