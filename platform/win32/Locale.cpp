#include "platform/win32/Locale.h"

#include <atomic>

namespace {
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

void SetDefaultLocaleForTest(LCID lcid)
{
    g_locale = lcid ? lcid : 0x0411;
}
