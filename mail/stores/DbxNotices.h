// Diagnostics of the Outlook Express 5/6 store objects: lines for the debug
// sink, and the two warnings a user sees at most once per store scan.
#pragma once

// Writes text to the debug output.
void DbxDebugLine(const char* text);
// Writes text to the debug output and, the first time this scan, shows it.
void DbxNotice(const char* text);
// Starts a new store scan: the next notice is shown again.
void ResetDbxNotices();
