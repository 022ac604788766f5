// One stored mail message rendered at once: its readable body (text parts
// decoded and converted to Shift_JIS, HTML optionally turned into text,
// header noise dropped) and up to 32 attachment slots that point into the
// message text.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>
#include <string>
#include <string_view>

// Content kinds of a Content-Type value.
enum : int {
    MIME_CONTENT_TEXT = 0,
    MIME_CONTENT_HTML = 1,
    MIME_CONTENT_MULTIPART = 2,
    MIME_CONTENT_ALTERNATIVE = 3,
    MIME_CONTENT_IMAGE = 4,
    MIME_CONTENT_APPLICATION = 5,
    MIME_CONTENT_MESSAGE = 6,
    MIME_CONTENT_NONE = 10,
};

// Mail-store types that change the parsing.
enum : int {
    MIME_STORE_EUDORA = 2,
    MIME_STORE_ALMAIL = 6,
};

constexpr int kMimeAttachmentSlots = 32;
constexpr int kMimeAttachmentNameSize = 1152;

// The layout of the message record's attachment entries.
struct MimeAttachmentSlot {
    char name[kMimeAttachmentNameSize];
    DWORD start;    // offset of the encoded data in the message text
    DWORD length;   // bytes of that data
    DWORD encoding; // transfer-encoding kind
};

class CMimeRenderer {
public:
    // The message must outlive the renderer. Parses at once; a memory
    // exception leaves what was done before it.
    CMimeRenderer(const CString& message, int textLength, int htmlToText, int storeType, int allAttachments,
                  int attachmentsOnly);
    CMimeRenderer(std::string_view message, int textLength, int htmlToText, int storeType, int allAttachments,
                  int attachmentsOnly);
    ~CMimeRenderer();
    CMimeRenderer(const CMimeRenderer&) = delete;
    CMimeRenderer& operator=(const CMimeRenderer&) = delete;

    // The rendered body, NUL-terminated; "" when nothing was rendered.
    const char* GetBody() const { return m_body ? m_body : ""; }

    // Offset of the lower-case pattern at or after start with A-Z of the
    // text folded, or -1.
    static int FindNoCase(std::string_view text, const char* pattern, int start);
    // From offset through the first LF or ';' after its first character; at
    // most 1,023 characters.
    static CString GetHeaderValue(std::string_view text, int offset);
    // Sets the content kind from the first Content-Type; the offset after
    // its value, or -1 (kind MIME_CONTENT_NONE) without one.
    int ClassifyContentType(std::string_view text, int start);
    // From start to the marker (case-sensitive), or to the end.
    static int BodyLength(std::string_view text, int start, std::string_view marker);
    // The range of the message, cut at its end.
    CString CopyBody(int start, int length) const;
    // The range as a string of length characters; past the end blanks stay.
    static CString CopyTextRange(std::string_view text, int start, int length);
    // The text before the first CR LF CR LF, empty without one.
    static CString GetHeaderPart(std::string_view text);
    static void TrimQuotes(CString& text);
    static bool IsNoiseLine(const CString& line);

    // 1 base64, 2 quoted-printable, 0 otherwise; *walkStart gets the offset
    // after the header's line (0 without one).
    static int GetBodyTransferEncoding(std::string_view part, int* walkStart);
    // Appends the part's text to the body; the offset where its line walk
    // stopped, 0 when nothing was rendered.
    int RenderBody(const CString& part);
    int ParseMessage();
    int ParseMultipart(int start);
    int ParseAlternative(const CString& text);

    int AddAttachmentFromPart(std::string_view part, int offset);
    int AddUuencodedAttachment(int offset);
    int AddConvertedAttachment(const CString& body);
    int AddForwardedMessage(int offset);

    static void SanitizeHtml(CString& text);
    static void StripScripts(CString& text);
    static void HtmlToText(CString& text);

    int32_t m_textLength;
    int32_t m_bodyLength;
    int32_t m_bodyRendered;
    int8_t m_contentKind;
    int8_t m_bodyEncoding;
    int8_t m_attachmentCount;
    int32_t m_storeType;
    MimeAttachmentSlot m_attachments[kMimeAttachmentSlots];
    int32_t m_htmlToText;
    std::string_view m_message;
    char* m_body;
    int32_t m_allAttachments;
    int32_t m_attachmentsOnly;

private:
    std::string_view Text() const;
    bool AddSlot(const CString& name, DWORD start, DWORD length, DWORD encoding);
    void AppendBody(const char* text, size_t length);

    // The boundary of the multipart walk under way (delimiter lines are
    // header lines of the parts).
    std::string m_boundary;
};
