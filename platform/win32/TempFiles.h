// Temporary files of this user: a private folder and exclusive creation.
#pragma once

#include <string>

// A folder only this user can use: $XDG_RUNTIME_DIR/corvessa, else
// <tmp>/corvessa-<uid> (tmp: $TMPDIR or /tmp), made with mode 0700 when
// missing. Refused (false) when it is a link, not a folder, not ours or open
// to others.
bool GetPrivateTempFolder(std::string& hostFolder);
// Creates a new empty file with mode 0600; never opens an existing file or
// follows a link. 0 on success, else the errno (EEXIST when it exists).
int CreateExclusiveHostFile(const std::string& hostPath);
