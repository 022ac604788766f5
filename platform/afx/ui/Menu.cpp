// CMenu.
#include "platform/afx/ui/Menu.h"

#include <memory>
#include <unordered_map>

namespace {

class BorrowedMenu : public CMenu {
public:
    ~BorrowedMenu() override { Detach(); }
};

} // namespace

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu)
        return nullptr;
    static std::unordered_map<HMENU, std::unique_ptr<BorrowedMenu>> temporaries;
    auto& slot = temporaries[menu];
    if (!slot)
        slot = std::make_unique<BorrowedMenu>();
    slot->m_hMenu = menu;
    return slot.get();
}

BOOL CMenu::Attach(HMENU menu)
{
    if (!menu || m_hMenu)
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::LoadMenu(LPCSTR name)
{
    if (m_hMenu)
        return FALSE;
    return Attach(::LoadMenu(nullptr, name));
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    BOOL ok = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return ok;
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const
{
    int length = ::GetMenuString(m_hMenu, id, nullptr, 0, flags);
    char* buffer = text.GetBufferSetLength(length);
    int n = ::GetMenuString(m_hMenu, id, buffer, length + 1, flags);
    text.ReleaseBuffer(n);
    return n;
}
