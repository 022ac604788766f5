// CRecoveredFile: the file object previews, converters and content tests
// hold for one found record of the current source. It reads the record on
// the document's current volume through an entry reader (its own, or one
// attached by the caller) and answers quick content tests on the record's
// first 512 bytes (the head). Free functions beside it: mail-header tests on
// a text, the UTF-8 tests and conversion, and the record-chain log test.
#pragma once

#include "engine/EntryReader.h"
#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CFileRecord;

// Bytes of the head the content tests look at.
const int RECOVERED_HEAD_SIZE = 512;

class CRecoveredFile {
public:
    CRecoveredFile();
    CRecoveredFile(CCorvessaDoc* document, const CFileRecord* record);
    virtual ~CRecoveredFile();
    CRecoveredFile(const CRecoveredFile&) = delete;
    CRecoveredFile& operator=(const CRecoveredFile&) = delete;

    // Reads through reader (borrowed) instead of the own one.
    void AttachReader(CEntryReader* reader);
    void SetEntry(CCorvessaDoc* document, const CFileRecord* record);

    // Opens the record on the document's current volume (clipped to its
    // size); the result is also the open flag.
    BOOL Open();
    void Close();
    BOOL IsOpen() const { return m_open; }

    ULONGLONG Read(void* buffer, size_t count);
    bool ReadByte(BYTE& out);
    bool ReadWord(WORD& out);
    bool ReadDword(DWORD& out);
    bool ReadQword(ULONGLONG& out);
    // Origin 0 from the start, 1 from the position; others give 0 and move nothing.
    ULONGLONG Seek(LONGLONG offset, int origin);

    // Reads the first 512 bytes once; false when none came.
    bool LoadHead();
    const BYTE* GetHead() const { return m_head; }
    int GetHeadLength() const { return m_headLength; }

    // Content tests on the head (false on an empty head).
    bool IsHwp();
    bool IsRtf();
    bool IsHtml();
    bool IsPlainText();
    bool IsUnicodeText();
    bool IsUtf8();
    bool IsRar();
    bool IsAlz();
    bool IsZip();
    bool IsRecordChainLog();
    bool IsZeroPaddedHeader();
    // -1 no cache file, 0 version 4.7, 1 version 5.2, 2 another version; 0 on an empty head.
    int GetIndexDatVersion();

    CEntryReader* GetReader() const { return m_reader; }
    const CFileRecord* GetRecord() const { return m_record; }

protected:
    // Called by Open before it opens: this class forgets the cluster list;
    // a derived class may set one here (SetClusterList).
    virtual void ResetClusterList();
    void SetClusterList(DWORD count, const DWORD* clusters);

private:
    bool HeadBeginsWith(const void* bytes, int count);

    CCorvessaDoc* m_document = nullptr;
    const CFileRecord* m_record = nullptr;
    CEntryReader m_ownReader;
    CEntryReader* m_reader = &m_ownReader;
    int m_headLength = 0;
    DWORD m_clusterCount = 0;
    const DWORD* m_clusters = nullptr;
    BYTE m_head[RECOVERED_HEAD_SIZE] = {};
    BOOL m_headLoaded = FALSE;
    BOOL m_open = FALSE;
};

// The text begins with one of the mail header names ("Received:",
// "Return-Path:", "Subject:", "From:", "Date:", "X-Apparently-To:",
// "X-SMTP-Result:", "X-MsgFlags:", "X-Account-Key:", ">From", "Content-Type:").
bool HasMailHeader(const char* text);
// The same over length bytes; a name longer than them does not match.
bool HasMailHeader(const BYTE* bytes, size_t length);
// 0 to 19 digits and a line end, then "Mime-Version: 1.0 (Apple Message
// framework" or a mail header.
bool IsEmlxMessageStart(const char* text);
// The same over length bytes; nothing past them is read.
bool IsEmlxMessageStart(const BYTE* bytes, size_t length);
// At least one multibyte UTF-8 character (or the byte-order mark), judged up
// to the last blank or control byte.
bool IsUtf8Text(const BYTE* bytes, int length);
// The bytes decoded as UTF-8 in the ANSI code page; empty on failure.
CString Utf8ToAnsi(const BYTE* bytes, int length);
// Records of {non-zero word, kind 0 or 6, zero word, n}, n data bytes and a
// zero word, one after another; the first n at most limit.
bool IsRecordChain(const BYTE* bytes, int length, DWORD limit);
// Not built: the log's substitution tables are unknown, so no text is made.
CString DecodeRecordChainText(BYTE* bytes, int length);
// 0 "Html", 1 "Text", 2 "Binary", others "".
const char* GetTextKindName(int index);
// The index of a kind name; -1 for any other text.
int ParseTextKindName(const char* text);
