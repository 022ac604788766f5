#include "tools/fsprobe/FsprobePrompt.h"

#include "platform/win32/CodePage.h"

#include <cstdio>

std::string OneLine(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return out;
}

CProbePrompt::CProbePrompt(UINT yesTo) : m_yesTo(yesTo)
{
    SetUserPrompt(this);
    SetBadSectorPrompt(this);
}

CProbePrompt::~CProbePrompt()
{
    SetUserPrompt(nullptr);
    SetBadSectorPrompt(nullptr);
}

int CProbePrompt::ShowMessageBox(UINT stringId, const std::string& text, const std::string&, UINT style)
{
    fprintf(stderr, "message %u: %s\n", stringId, OneLine(AnsiToUtf8(text)).c_str());
    if ((style & 0xF) == MB_YESNO)
        return m_yesTo && stringId == m_yesTo ? IDYES : IDNO;
    return IDOK;
}

int CProbePrompt::AskBadSector(ULONGLONG sector, const std::string& text)
{
    fprintf(stderr, "bad sector %llu: %s\n", (unsigned long long)sector, OneLine(AnsiToUtf8(text)).c_str());
    return BADSECTOR_SKIP;
}
