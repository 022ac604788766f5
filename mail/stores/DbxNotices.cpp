/*
 * Sends each message to the debug output, and shows a notice's box once per thread until
 * ResetDbxNotices empties the set of shown texts.
 */
#include "mail/stores/DbxNotices.h"

#include "platform/win32/DebugOutput.h"
#include "platform/win32/Prompt.h"

#include <set>
#include <string>

namespace {
thread_local std::set<std::string> t_shown;
}

void DbxDebugLine(const char* text)
{
    OutputDebugStringA(text);
}

void DbxNotice(const char* text)
{
    OutputDebugStringA(text);
    if (t_shown.insert(text).second)
        PromptMessage(0, text, MB_OK | MB_ICONEXCLAMATION);
}

void ResetDbxNotices()
{
    t_shown.clear();
}
