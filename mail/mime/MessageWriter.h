// Messages rebuilt as ".eml" files: an RFC 822 header (From, To, Received,
// Date, Subject, X-Mailer) and a multipart/mixed body of a text part and
// base64 attachments, each part written by a handler of a process-wide
// registry chosen by the part's kind.
//
// Values keep the stored code-page-932 bytes where they are plain ASCII; a
// value holding bytes of 0x80 or more is written as B-encoded words of
// charset Shift_JIS, and a text part holding such bytes says so with 8bit.
// Text with characters code page 932 lacks (run-local codes) is written in
// UTF-8 instead, words and parts alike.
// CR and LF never reach a header value.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

#include <list>
#include <memory>
#include <mutex>
#include <vector>

#define MAIL_PART_TEXT 0
#define MAIL_PART_ATTACHMENT 1
#define MAIL_PART_HTML 2

// The date text of local calendar time ("Mon, 5 Jan 2004 09:03:07 +0900");
// empty when the fields name no time. Computed in 64-bit time.
CString FormatRfc822Date(int year, int month, int day, int hour, int minute, int second);

// Value text as a header may carry it: CR and LF removed, then, when a byte
// of 0x80 or more remains, B-encoded words of at most 75 characters each,
// split between characters, separated by blanks: charset Shift_JIS, or UTF-8
// when the text holds characters that code page 932 lacks (run-local codes).
CString EncodeHeaderValue(const char* text);

// True when the text holds run-local codes of the user-defined area.
bool HasRunLocalCodes(const char* text);

// The address alone (blanks, quotes and angle brackets around it removed)
// when it is one, else empty.
CString CleanMailAddress(const char* address);
// A display name as a header phrase: bare, quoted, or encoded words.
CString FormatDisplayName(const char* name);
// "name <address>", the address alone, or, without an address, the name as
// a group without members ("name :;"); empty when both are.
CString FormatMailbox(const char* name, const char* address);

struct CMailRecipient {
    CString address;
    CString displayName;
};

class CMailMessageWriter {
public:
    CMailMessageWriter();
    virtual ~CMailMessageWriter() = default;
    CMailMessageWriter(const CMailMessageWriter&) = delete;
    CMailMessageWriter& operator=(const CMailMessageWriter&) = delete;

    void AddRecipient(const char* address, const char* displayName);
    // 1 with the recipient's texts, 0 for an index outside the list.
    int GetRecipient(int index, CString& address, CString& displayName) const;
    int GetRecipientCount() const { return (int)m_recipients.size(); }
    // Pieces separated by ";", each "name <address>" or an address alone;
    // 0 at a piece whose ">" is missing or before its "<" (earlier pieces stay).
    int AddRecipients(const char* text);

    void SetLineWidth(int width) { m_lineWidth = width; }
    int GetLineWidth() const { return m_lineWidth; }

    // Builds m_header (ending with its empty line) and m_body. May throw the
    // CFinishException* of a cancelled base64 encoding.
    void Prepare();

    CString FormatDate(const SYSTEMTIME& time) const;

    CString m_from;
    CString m_fromAddress;
    CString m_subject;
    CString m_mailer;
    CString m_header;
    SYSTEMTIME m_dateTime = {};
    SYSTEMTIME m_receivedTime = {};
    int m_dateFlag = 0;
    int m_receivedFlag = 0;
    CString m_body;
    int m_lineWidth = 76;

protected:
    virtual void PrepareHeader();
    virtual void PrepareBody();
    virtual void EndHeader();
    virtual void StartHeader();
    virtual void AddHeaderLine(const char* text);

    std::vector<CMailRecipient> m_recipients;
};

// One queued part of a MIME message.
struct CMimePartRecord {
    int transferCode = 0;
    int kind = 0;
    CString parameter;
    int flag = 0;
    CString text;
    const BYTE* data = nullptr;
    DWORD size = 0;
};

class CMimeMessageWriter : public CMailMessageWriter {
public:
    CMimeMessageWriter();
    ~CMimeMessageWriter() override;

    // Queues a part (text or file name trimmed of blanks, tabs and line
    // ends); the text part goes first, an HTML part after the text parts,
    // the others after the queued ones.
    // The data are not copied: they stay the caller's until Prepare ran.
    int AddPart(const char* text, const BYTE* data, DWORD size, int kind, const char* parameter, int transferCode,
                int flag);

    CString m_preamble;
    CString m_boundary;
    CString m_contentType;

protected:
    void PrepareHeader() override;
    void PrepareBody() override;
    virtual void AppendParts();
    void AppendBoundary();
    void AppendClosingBoundary();

    std::list<CMimePartRecord> m_parts;
};

// A part handler of one kind.
class CMimePart {
public:
    explicit CMimePart(int kind) : m_kind(kind) {}
    virtual ~CMimePart() = default;
    // 1 when something was appended to body.
    virtual int AppendPart(const char* text, const BYTE* data, DWORD size, const char* parameter, int transferCode,
                           int flag, CString& body) = 0;
    virtual CString GetContentType() const = 0;
    // The part's header lines and the empty line that ends them.
    virtual CString BuildHeader(const char* text, const char* parameter, int transferCode, int flag) const = 0;
    int IsKind(int kind) const { return m_kind == kind; }

private:
    int m_kind;
};

class CTextPlainPart : public CMimePart {
public:
    explicit CTextPlainPart(int lineWidth) : CMimePart(MAIL_PART_TEXT), m_lineWidth(lineWidth) {}
    CTextPlainPart(int kind, int lineWidth) : CMimePart(kind), m_lineWidth(lineWidth) {}
    int AppendPart(const char* text, const BYTE* data, DWORD size, const char* parameter, int transferCode, int flag,
                   CString& body) override;
    CString GetContentType() const override { return "text/plain"; }
    CString BuildHeader(const char* text, const char* parameter, int transferCode, int flag) const override;
    // Breaks lines longer than the line width at their last blank; a run
    // without blanks is never broken.
    CString WrapText(const char* text) const;

protected:
    // The charset of a text holding bytes of 0x80 or more.
    virtual const char* CharsetOf(const char* text) const;

private:
    int m_lineWidth;
};

// The HTML text of a message, after its plain text: the plain part's
// charsets and line breaking (between words, which HTML takes as blanks).
class CTextHtmlPart : public CTextPlainPart {
public:
    explicit CTextHtmlPart(int lineWidth) : CTextPlainPart(MAIL_PART_HTML, lineWidth) {}
    CString GetContentType() const override { return "text/html"; }

protected:
    // A store's HTML is often its bytes as written: UTF-8 stays UTF-8.
    const char* CharsetOf(const char* text) const override;
};

class COctetStreamPart : public CMimePart {
public:
    COctetStreamPart() : CMimePart(MAIL_PART_ATTACHMENT) {}
    int AppendPart(const char* text, const BYTE* data, DWORD size, const char* parameter, int transferCode, int flag,
                   CString& body) override;
    CString GetContentType() const override { return "application/octet-stream"; }
    CString BuildHeader(const char* text, const char* parameter, int transferCode, int flag) const override;
    // The base64 lines of the data (76 characters, CR LF) appended to out.
    virtual void EncodeBody(const char* name, const BYTE* data, DWORD size, int transferCode, CString& out);
};

// The process-wide handlers; the text and attachment handlers are
// registered once, by the first message writer.
class CMimePartRegistry {
public:
    static CMimePartRegistry& Instance();
    // Takes ownership.
    void Register(CMimePart* part);
    // The first handler of that kind, or null.
    CMimePart* Find(int kind);
    int GetCount();

private:
    CMimePartRegistry() = default;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CMimePart>> m_parts;
};

// A file name without drive or folders (backslash and slash both separate,
// double-byte characters kept whole).
CString StripFolderPart(const char* name);
