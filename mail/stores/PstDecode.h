// The byte substitution of personal-folder store blocks that use the
// compressible encoding.
#pragma once

#include "platform/win32/Win32Types.h"

// Maps n bytes of source into target (which may be source); returns n.
int PstDecodeBuffer(const BYTE* source, BYTE* target, int n);

// Makes it the store-permutation choice of the text views.
void RegisterPstTextDecoder();

// The other direction of the same substitution; returns n.
int PstEncodeBuffer(const BYTE* source, BYTE* target, int n);
