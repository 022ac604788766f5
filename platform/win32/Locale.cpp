/*
 * Answers user and system locale queries from one shared value, and picks code pages by language
 * once default identifiers are resolved to it.
 */
#include "platform/win32/Locale.h"

#include <atomic>

namespace {
// Atomic, so reading it while another thread changes it is well defined.
std::atomic<LCID> g_locale{0x0411};
}

LCID GetUserDefaultLCID()
{
    return g_locale;
}

LCID GetSystemDefaultLCID()
{
    return g_locale;
}

LANGID GetUserDefaultLangID()
{
    return (LANGID)(g_locale & 0xFFFF);
}

LANGID GetSystemDefaultLangID()
{
    return (LANGID)(g_locale & 0xFFFF);
}

LCID ResolveLocale(LCID lcid)
{
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL)
        return g_locale;
    return lcid;
}

namespace {

UINT DoubleByteCodePage(LCID lcid)
{
    // Only the low 16 bits, the language, count: 0x10411 also gives 932.
    switch (ResolveLocale(lcid) & 0xFFFF) {
    case 0x0411: return 932;
    case 0x0804: return 936;
    case 0x0412: return 949;
    case 0x0404: return 950;
    default: return 0;
    }
}

}  // namespace

UINT AnsiCodePageOfLocale(LCID lcid)
{
    const UINT cp = DoubleByteCodePage(lcid);
    return cp ? cp : 1252;
}

UINT OemCodePageOfLocale(LCID lcid)
{
    const UINT cp = DoubleByteCodePage(lcid);
    return cp ? cp : 437;
}

void SetDefaultLocaleForTest(LCID lcid)
{
    g_locale = lcid ? lcid : 0x0411;
}
