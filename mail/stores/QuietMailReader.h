// A mail store reader over a given document that shows nothing: the screen
// of the test tools, the fuzz targets and the tests.
#pragma once

#include "mail/stores/MailRecoverBase.h"

class CQuietMailReader : public CMailRecoverBase {
public:
    explicit CQuietMailReader(CCorvessaDoc* doc) : m_doc(doc) {}
    CCorvessaDoc* GetDocument() override { return m_doc; }
    void* GetMailFile() override { return nullptr; }
    void OnScanProgress(DWORD, ULONGLONG, ULONGLONG) override {}
    void OnMessageCounts(DWORD, DWORD) override {}
    void OnScanPosition(ULONGLONG) override {}
    void OnProgress(ULONGLONG, ULONGLONG) override {}
    void OnStatusText(UINT, int) override {}

private:
    CCorvessaDoc* m_doc;
};
