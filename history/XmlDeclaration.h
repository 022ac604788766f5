// The test that a history or log file is XML: its text opens with an XML
// declaration.
#pragma once

#include "platform/win32/Win32Types.h"

// With a positive length, true when the text, after leading blanks, holds
// the tokens "<?xml", "version" and "=" in this order, separated by blanks.
bool StartsWithXmlDeclaration(const BYTE* bytes, int length);
