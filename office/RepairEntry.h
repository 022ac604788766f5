// One file of an Office repair run: its assessment code, its path and the
// result text (heap strings the array's owner frees).
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CRawArray;

struct CRepairEntry {
    int code = 0;
    CString* fileName = nullptr;
    CString* text = nullptr;
};

// Over a CRawArray of CRepairEntry elements (Init(sizeof(CRepairEntry))).
// Entry n, or null when n is not below the count (or there is no array).
CRepairEntry* GetRepairEntryAt(CRawArray* array, int n);
// Appends a copy of entry; 1.
int AddRepairEntry(CRawArray* array, const CRepairEntry& entry);
