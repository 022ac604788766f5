// The user and system locale: Japanese (0x411), fixed, so the program
// behaves the same on every machine. Tests may change it.
#pragma once

#include "platform/win32/Win32Types.h"

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000
#define LANG_USER_DEFAULT 0x0400

LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
// Resolves LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and 0 to the locale in force.
LCID ResolveLocale(LCID lcid);

// Code pages of a locale: 0x411 932, 0x804 936, 0x412 949, 0x404 950; any
// other locale 1252 (ANSI) and 437 (OEM). Defaults are resolved first.
UINT AnsiCodePageOfLocale(LCID lcid);
UINT OemCodePageOfLocale(LCID lcid);

// Test hook: sets the user and system default locale (0 restores 0x411).
void SetDefaultLocaleForTest(LCID lcid);
