#include "history/HistoryServices.h"

#include "filetypes/HistoryServices.h"
#include "history/MsnLogMatcher.h"

namespace {
class CHistoryServices : public IHistoryServices {
public:
    bool StartsWithXmlDeclaration(const BYTE* bytes, int length) override
    {
        return ::MatchXmlDeclarationN(reinterpret_cast<const char*>(bytes), length) != nullptr;
    }
};

CHistoryServices theServices;
}

void RegisterHistoryServices()
{
    RegisterRecogniserService(SERVICE_INTERNET_HISTORY, &theServices);
}

void UnregisterHistoryServices()
{
    if (FindRecogniserService(SERVICE_INTERNET_HISTORY) == &theServices)
        RegisterRecogniserService(SERVICE_INTERNET_HISTORY, nullptr);
}
