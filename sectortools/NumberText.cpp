#include "sectortools/NumberText.h"

#include "core/TextFormat.h"

void FormatNumberText(CString& out, DWORD value, int radix)
{
    out = Uint64ToText(value, radix);
}

void FormatNumberText64(CString& out, ULONGLONG value, int radix)
{
    out = Uint64ToText(value, radix);
}

ULONGLONG ParseNumberInRadix(const char* text, int radix)
{
    if (text == nullptr)
        return 0;
    return static_cast<ULONGLONG>(ParseNumberText(CString(text), radix));
}

int IsDigitString(const char* text)
{
    if (text == nullptr)
        return 1;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
    }
    return 1;
}
