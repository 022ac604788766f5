// Where the mail clients and the browser keep the current user's data, two
// Explorer view settings, and clearing the recently used lists. Only keys
// under HKEY_CURRENT_USER are read or written.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

bool GetOutlookExpressStoreRoot(CString& folder);
bool GetOutlookDataFolder(CString& folder);
bool GetHistoryFolder(CString& folder);

// 1 when it cannot be read.
DWORD GetClassicViewState();
// 0, or the error code when the first key level cannot be created.
LONG SetClassicViewState(DWORD value);
bool GetFolderNewWindowMode();
LONG SetFolderNewWindowMode(bool newWindow);

void ClearUserKeyValues(const char* path);
// Direct subkeys that have no subkeys of their own.
void DeleteUserSubkeys(const char* path);
void ClearTypedUrlsAndRunMru();
void ClearRecentDocs();
