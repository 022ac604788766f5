#include "mail/mime/AttachmentDecoding.h"

#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/UuDecoder.h"

#include <algorithm>
#include <vector>

int DecodeAttachmentText(const char* text, int length, int encoding, CMimeDecoder& decoder, std::string& out)
{
    out.clear();
    if (!text || length <= 0)
        return ATTACHMENT_DECODED;
    // Decoded text never outgrows twice its source.
    const int capacity = length > 0x3FFFFFFF ? 0x7FFFFFFE : length * 2;
    switch (encoding) {
    case MIME_ENCODING_BASE64: {
        // Straight into the output: four characters never give more than
        // three bytes, so this room is never filled.
        const int room = std::min(capacity, length / 4 * 3 + 1);
        out.resize((size_t)room + 1);
        int n = 0;
        if (!decoder.DecodeBase64(text, length, room, (BYTE*)out.data(), &n)) {
            out.clear();
            return ATTACHMENT_STOPPED;
        }
        out.resize((size_t)n);
        break;
    }
    case MIME_ENCODING_QP: {
        std::vector<char> buffer((size_t)capacity + 1);
        int n = 0;
        if (decoder.DecodeQuotedPrintable(text, length, buffer.data(), capacity + 1, &n) == 0 &&
            decoder.m_cancelFlag && *decoder.m_cancelFlag)
            return ATTACHMENT_STOPPED;
        out.assign(buffer.data(), (size_t)n);
        break;
    }
    case MIME_ENCODING_UUENCODE: {
        CUuDecoder uu;
        uu.m_input = CString(text, length);
        const int n = uu.UuDecodeBlock();
        out.assign(uu.m_output.GetString(), (size_t)(n > 0 ? n : 0));
        break;
    }
    case MIME_ENCODING_BINHEX: {
        CBinHexDecoder binhex;
        binhex.m_source = CString(text, length);
        if (binhex.Decode() < 0)
            return ATTACHMENT_UNDECODABLE;
        out.assign(binhex.m_dataFork.GetString(), (size_t)binhex.m_dataFork.GetLength());
        break;
    }
    default:
        out.assign(text, (size_t)length);
        break;
    }
    return ATTACHMENT_DECODED;
}
