#include "sectortools/ui/HexViewCtrl.h"

#include "sectortools/PatternText.h"
#include "ui/NotifyEdit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

BEGIN_MESSAGE_MAP(CHexViewCtrl, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
END_MESSAGE_MAP()

void CHexViewCtrl::SetData(const BYTE* bytes, int count, BOOL redraw)
{
    count = std::max(0, std::min(count, kMaxBytes));
    std::string text(size_t(count) * 3 + 1, '\0');
    if (bytes && count)
        BytesToHexText(count, bytes, text.data());
    else
        text[0] = 0;
    m_settingText = true;
    SetWindowText(text.c_str());
    m_settingText = false;
    if (redraw)
        Invalidate(TRUE);
}

std::vector<BYTE> CHexViewCtrl::ParseText() const
{
    std::vector<BYTE> bytes;
    if (!m_hWnd)
        return bytes;
    std::vector<char> text(size_t(kMaxBytes) * 4 + 1);
    ::GetWindowText(m_hWnd, text.data(), int(text.size()));
    int high = -1;
    for (const char* p = text.data(); *p && int(bytes.size()) < kMaxBytes; ++p) {
        const int digit = HexDigit(*p);
        if (digit < 0) {
            high = -1; // a lone digit before a separator is dropped
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(BYTE(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

int CHexViewCtrl::GetData(BYTE* buffer, int size) const
{
    const std::vector<BYTE> bytes = ParseText();
    const int n = int(bytes.size());
    if (buffer && size > 0) {
        const int copied = std::min(n, size);
        if (copied)
            std::memcpy(buffer, bytes.data(), size_t(copied));
        if (copied < size)
            buffer[copied] = 0;
    }
    return n + 1;
}

void CHexViewCtrl::SetNotify(CWnd* owner, int kind)
{
    m_notifyOwner = owner;
    m_notifyKind = kind;
}

void CHexViewCtrl::OnChange()
{
    if (m_settingText)
        return;
    if (m_notifyKind == CNotifyEdit::kSignatureEditor) {
        if (auto* editor = dynamic_cast<CSignatureEditOwner*>(m_notifyOwner))
            editor->SyncTextAndHex(FALSE);
    } else if (m_notifyKind == CNotifyEdit::kFindData) {
        if (auto* find = dynamic_cast<CFindDataOwner*>(m_notifyOwner))
            find->SyncTextAndHex(FALSE);
    }
}
