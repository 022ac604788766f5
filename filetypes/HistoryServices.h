// What the recognisers use of the Internet-history readers: the XML
// declaration test. The history library registers it at start-up;
// unregistered, no text passes the test.
#pragma once

#include "filetypes/RecogniserServices.h"
#include "platform/win32/Win32Types.h"

class IHistoryServices : public IRecogniserService {
public:
    // True when the text, after leading blanks, holds "<?xml", "version" and
    // "=" in this order, separated by blanks.
    virtual bool StartsWithXmlDeclaration(const BYTE* bytes, int length) = 0;
};

// The registered service, or null.
inline IHistoryServices* GetHistoryServices()
{
    return GetRecogniserService<IHistoryServices>(SERVICE_INTERNET_HISTORY);
}
