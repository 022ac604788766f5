/*
 * Filters edit events by a bit mask of owner kinds, then reaches the owner through a cast to that
 * kind's interface. The key handlers run the default processing first, so the owner reads text
 * that already holds the change. Default processing or the owner's reaction may destroy the
 * window, so the handlers look the handle up again before going on.
 */
#include "ui/NotifyEdit.h"

#include <initializer_list>

namespace {

// Bit k stands for kind k, so 3, 4 and 5 give 8 + 16 + 32 = 56.
constexpr unsigned Kinds(std::initializer_list<int> kinds)
{
    unsigned bits = 0;
    for (int k : kinds)
        bits |= 1u << k;
    return bits;
}

constexpr unsigned kEveryKind = Kinds({3, 4, 5, 6});
constexpr unsigned kNotSectorTool = Kinds({3, 4, 5});

} // namespace

BEGIN_MESSAGE_MAP(CNotifyEdit, CEdit)
    ON_WM_CHAR()
    ON_WM_KEYUP()
    ON_WM_RBUTTONDOWN()
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

void CNotifyEdit::Notify(unsigned kinds)
{
    // The range check keeps the shift within 32 bits; a kind such as 9 passes it but is in neither
    // mask.
    if (!m_owner || m_ownerKind < 0 || m_ownerKind > 31 || !(kinds & (1u << m_ownerKind)))
        return;
    switch (m_ownerKind) {
    case kSectorSearch:
    case kSectorTool:
        if (auto* sink = dynamic_cast<CEditChangeSink*>(m_owner))
            sink->OnEditChange(TRUE);
        break;
    case kSignatureEditor:
        if (auto* editor = dynamic_cast<CSignatureEditOwner*>(m_owner))
            editor->SyncTextAndHex(TRUE);
        break;
    case kFindData:
        if (auto* find = dynamic_cast<CFindDataOwner*>(m_owner))
            find->SyncTextAndHex(TRUE);
        break;
    default: break;
    }
}

void CNotifyEdit::OnChar(UINT, UINT, UINT)
{
    HWND self = m_hWnd;
    // A character that changes the text raises EN_CHANGE in here, so the owner is told once by
    // OnChange and once more below.
    Default();
    if (FromHandlePermanent(self) == this)
        Notify(kEveryKind);
}

void CNotifyEdit::OnKeyUp(UINT key, UINT, UINT)
{
    HWND self = m_hWnd;
    Default();
    if (FromHandlePermanent(self) == this && (key == VK_INSERT || key == VK_DELETE || key == 'V'))
        Notify(kNotSectorTool);
}

void CNotifyEdit::OnRButtonDown(UINT, CPoint)
{
    HWND self = m_hWnd;
    Notify(kNotSectorTool);
    if (FromHandlePermanent(self) == this)
        Default();
}

void CNotifyEdit::OnChange()
{
    Notify(kEveryKind);
}
