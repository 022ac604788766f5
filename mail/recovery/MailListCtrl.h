// The message list of the e-mail screen: an owner-data report list that
// keeps one row entry per shown item and produces every cell from the
// document's mail results when the list draws it.
#pragma once

#include "mail/stores/MailResultModel.h"
#include "platform/afx/ui/ListCtrl.h"

#include <vector>

class CCorvessaDoc;

// What a column shows.
enum MailColumnKind {
    MAIL_COLUMN_ATTACHMENT = 0,
    MAIL_COLUMN_SENDER = 1,
    MAIL_COLUMN_SUBJECT = 2,
    MAIL_COLUMN_SIZE = 3,
    MAIL_COLUMN_DATE = 4,
    MAIL_COLUMN_FOLDER = 5,
    MAIL_COLUMN_EMPTY = 6,
    MAIL_COLUMN_KINDS = 7,
};

// View codes: fixed lists, or a folder of the live or deleted folder map.
constexpr DWORD kMailViewAll = 0;
constexpr DWORD kMailViewDeleted = 1;
constexpr DWORD kMailViewLive = 2;
constexpr DWORD kMailViewNone = 3;
constexpr DWORD kMailViewAttachments = 4;
constexpr DWORD kMailViewLiveFolder = 0x80000000u;
constexpr DWORD kMailViewDeletedFolder = 0x40000000u;

// The record of a message index, or null when there is none.
const CMailMessageRecord* MailRecordAt(const CCorvessaDoc* document, DWORD index);
CMailResultModel* MailModelOf(const CCorvessaDoc* document);

class CMailListCtrl : public CListCtrl {
public:
    CMailListCtrl();
    ~CMailListCtrl() override;

    int SetView(DWORD view);
    // The number of rows; 0 also for an unknown view code (the list then
    // keeps its item count).
    int Refill();
    // Title id 0 gives a column without a title.
    void AddColumn(UINT titleId, int kind, int width);
    void AddMessageRow(DWORD messageIndex);
    void AddRow(const CMailAttachmentRef& row);
    // Empties the rows and the document's mail results.
    void Clear();
    // Copies a cell text cut to size - 1 bytes, always terminated.
    static void SetCellText(char* out, int size, const char* text);
    // The text of a cell of a content kind; false when the row's message
    // index has no record.
    bool GetCellText(int row, int kind, char* out, int size) const;

    DWORD GetView() const { return m_view; }
    int GetColumnCount() const { return m_columnCount; }
    void ResetColumns();
    int GetColumnKind(int column) const;
    std::vector<CMailAttachmentRef>& Rows() { return m_rows; }
    const std::vector<CMailAttachmentRef>& Rows() const { return m_rows; }
    CCorvessaDoc* GetMailDocument() const { return m_document; }
    void SetMailDocument(CCorvessaDoc* document) { m_document = document; }
    int* SortStates() { return m_sortStates; }

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CMailAttachmentRef> m_rows;
    int m_columnCount = 0;
    DWORD m_view = 0;
    CCorvessaDoc* m_document = nullptr;
    int m_columnKinds[MAIL_COLUMN_KINDS] = {};
    int m_sortStates[MAIL_COLUMN_KINDS] = {};
};

// The process-wide sort kind and direction the comparison reads.
extern int g_mailSortKind;
extern int g_mailSortDirection;
// Below 0, 0 or above 0 as a sorts before, with or after b.
int CompareMailRows(const CMailAttachmentRef& a, const CMailAttachmentRef& b);
// Sorts rows in the order CompareMailRows gives for the kind and direction
// (which it also makes the process-wide ones).
void SortMailRows(std::vector<CMailAttachmentRef>& rows, int kind, int direction);
