// Folder and registry-text helpers of the core.
#pragma once

// True when the folder exists or was created (one level: its parent must
// exist). A trailing backslash is ignored.
bool EnsureDirectory(const char* path);
