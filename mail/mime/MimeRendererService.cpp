#include "mail/mime/MimeRendererService.h"

#include "engine/DocumentServices.h"
#include "mail/mime/MimeRenderer.h"

#include <cstdint>

namespace {

// An HTML body has no header of its own: it is rendered as a message whose
// only header names it as HTML.
class CMimeRendererService : public IMimeRenderer {
public:
    bool RenderText(const char* source, size_t length, int mailTextOption, std::string& out) override
    {
        if (!source || length == 0)
            return false;
        static const char kHeader[] = "Content-Type: text/html\r\n\r\n";
        const size_t headerLength = sizeof kHeader - 1;
        if (length > (size_t)INT32_MAX / 2 - headerLength)
            return false;
        std::string text(kHeader, headerLength);
        text.append(source, length);
        CString message(text.data(), (int)text.size());
        CMimeRenderer renderer(message, message.GetLength(), mailTextOption, 0, 0, 0);
        out = renderer.GetBody();
        return !out.empty();
    }
};

} // namespace

void RegisterMimeRendererService()
{
    static CMimeRendererService service;
    SetMimeRenderer(&service);
}
