#include "sectortools/ui/PatternInputs.h"

#include "filetypes/PatternConversion.h"
#include "sectortools/PatternText.h"

#include <algorithm>
#include <string>

void StartPatternText(CNotifyEdit& text, CWnd* owner, int ownerKind)
{
    DWORD end = 0;
    ::SendMessage(text.m_hWnd, EM_GETSEL, 0, (LPARAM)&end);
    text.SetSel((int)end, -1);
    text.SetFocus();
    text.SetOwner(owner, ownerKind);
}

void SyncPatternInputs(CNotifyEdit& text, CDumpViewWnd& hex, int kind, int& writingText, int flag,
                       int textBufferSize)
{
    if (flag) {
        char typed[kPatternMaxText + 1] = {};
        ::GetWindowText(text.m_hWnd, typed, std::min<int>(textBufferSize, sizeof typed));
        BYTE bytes[kPatternBufferBytes + 1] = {};
        const int n = TextToPatternBytes(kind, typed, bytes);
        if (!writingText)
            hex.SetData(bytes, n);
    } else {
        // The view holds at most kPatternMaxBytes.
        BYTE bytes[kPatternMaxBytes + 2] = {};
        const int n = hex.GetData(bytes, kPatternMaxBytes);
        char shown[kPatternBufferBytes + 2] = {};
        PatternBytesToText(kind, n, bytes, shown);
        writingText = 1;
        text.SetWindowText(shown);
        writingText = 0;
    }
}

bool ConvertPatternInputs(CDumpViewWnd& hex, int fromKind, int toKind)
{
    BYTE bytes[kPatternBufferBytes] = {};
    const int n = hex.GetData(bytes, kPatternBufferBytes);
    BYTE converted[CUSTOM_PATTERN_BYTES] = {};
    int count = 0;
    if (n <= 0 || !ConvertPatternText(PatternKindCode(fromKind), PatternKindCode(toKind), bytes, n, converted, &count))
        return false;
    hex.SetData(converted, count);
    return true;
}

bool ParseSectorOffset(const CString& text, int& offset)
{
    const std::string typed = text.Str();
    const bool digits =
        !typed.empty() && std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; });
    const ULONGLONG value = ParseDecimalU64(typed.c_str());
    if (!digits || value > 511)
        return false;
    offset = (int)value;
    return true;
}
