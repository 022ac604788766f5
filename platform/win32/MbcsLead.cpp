/*
 * Tells which bytes begin a two-byte character: a pseudo code page such as CP_ACP is first
 * resolved to a real one, then that page's ranges are tested.
 */
#include "platform/win32/MbcsLead.h"

UINT GetACP()
{
    return 932;
}

UINT GetOEMCP()
{
    return 932;
}

UINT ResolveCodePage(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    default: return codePage;
    }
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c)
{
    switch (ResolveCodePage(codePage)) {
    case 932: return IsCp932LeadByte(c);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    case CP_JOHAB: return (c >= 0x84 && c <= 0xD3) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xE0 && c <= 0xF9);
    // Code pages without a case, 65001 among them, report no lead byte.
    default: return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE c)
{
    return IsCp932LeadByte(c);
}
