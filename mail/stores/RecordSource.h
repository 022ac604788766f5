// A found file record as a readable source: its content opened as an entry
// stream, read at positions or as buffered windows. A mail store source
// (CMailStoreArchive) also hands out its messages one at a time.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class CCorvessaDoc;
class CEntryStream;
class CFileRecord;
class CProgressTarget;
struct CMailMessageRecord;

class CRecordSource {
public:
    CRecordSource();
    virtual ~CRecordSource();
    CRecordSource(const CRecordSource&) = delete;
    CRecordSource& operator=(const CRecordSource&) = delete;

    // Opens the record's content, clipped to its size: 1 or 0.
    virtual int Open();
    virtual int IsMailSource() = 0;
    // The message read last; null for a plain source.
    virtual CMailMessageRecord* GetCurrentRecord() = 0;
    // The step reads of a mail store: 1 or more when a message was read,
    // 0 or less at the end, on an error or a cancel.
    virtual int OpenStore() = 0;
    virtual int ReadNextLiveMessage(CString* textOut) = 0;
    virtual int ExtractLiveMessage(int number) = 0;
    virtual int CloseStore() = 0;
    virtual int OpenFolders() = 0;
    virtual int ReadNextDeletedMessage(CString* textOut) = 0;
    virtual int ExtractDeletedMessage(int number) = 0;
    virtual void FinishStore() = 0;
    // length bytes at position, all of them, from the stream's buffer; null
    // without a stream or when fewer are there. The body serves the classes.
    virtual const BYTE* GetWindow(ULONGLONG position, ULONGLONG length) = 0;
    // Sets the bar: its range first unless range is 0, which puts the bar
    // at 0 instead.
    virtual void SetProgress(ULONGLONG position, ULONGLONG range);
    virtual int IsMessageStore() = 0;

    // The record's display name; null without record or document.
    const char* GetSourceName();
    // Bytes read at position.
    ULONGLONG ReadAt(void* buffer, ULONGLONG length, ULONGLONG position);
    // The stream's length; 0 without a stream.
    ULONGLONG GetLength();
    void SetProgressCtrl(CProgressTarget* control) { m_progress = control; }

    CEntryStream* GetStream() const { return m_stream; }

protected:
    CFileRecord* m_record = nullptr;
    CCorvessaDoc* m_document = nullptr;
    CEntryStream* m_stream = nullptr;
    CProgressTarget* m_progress = nullptr;
};

// A plain data source: no messages.
class CRecordRawSource : public CRecordSource {
public:
    CRecordRawSource(CFileRecord* record, CCorvessaDoc* document);

    int IsMailSource() override { return 0; }
    CMailMessageRecord* GetCurrentRecord() override { return nullptr; }
    int OpenStore() override { return 0; }
    int ReadNextLiveMessage(CString*) override { return -1; }
    int ExtractLiveMessage(int) override { return -1; }
    int CloseStore() override { return 1; }
    int OpenFolders() override { return 0; }
    int ReadNextDeletedMessage(CString*) override { return -1; }
    int ExtractDeletedMessage(int) override { return -1; }
    void FinishStore() override {}
    const BYTE* GetWindow(ULONGLONG position, ULONGLONG length) override;
    int IsMessageStore() override { return 0; }
};
