// Paths of files saved from messages: a name found in a message is cleaned
// as the savers clean names (the strict file-name set, at most 255
// characters), then made one plain safe name; the path is the destination
// folder and that name, and it must lie inside the folder and fit the host.
#pragma once

#include "platform/afx/AfxString.h"

// Longest saved path in bytes; the host's PATH_MAX less room for the
// drive's host folder.
constexpr int kMaxMailSavePathBytes = 3072;

// The cleaned, safe form of a name from a message.
CString CleanMessageFileName(const char* name);
// folder + "\" (unless it ends with one) + name. False after message 51224
// with the path when the path would leave the folder or is too long.
bool BuildMailSavePath(const char* folder, const char* name, CString& path);
// The same check for a path built otherwise (a unique name, a typed name).
bool CheckMailSavePath(const char* folder, const CString& path);
