// CDbSlottedPageExtractor: the row and column cursor of the engines whose
// pages end in a table of row offsets and whose rows decode into one page
// offset and length per column (SQL Server and Sybase). The engine parses
// its page header, lays the columns out, collects the page's rows and
// decodes a row; the page loading, the row steps, the column cursor's start
// and the raw column reads are shared here.
#pragma once

#include "database/DbTableExtractor.h"

// Columns a decoded row holds at the most.
const int DB_SLOTTED_MAX_COLUMNS = 256;

class CDbSlottedPageExtractor : public CDbTableExtractor {
public:
    using CDbTableExtractor::CDbTableExtractor;

    // The engine's header probe (its own links and object id).
    virtual int ParsePageHeader(const BYTE* page, int* objectId, BYTE* kind, DWORD* pageNumber, DWORD* nextPage,
                                DWORD* previousPage) = 0;
    // Decoded value of a column of the current row: its length and page
    // offset; -1 without data.
    virtual int GetDecodedLength(int column) const = 0;
    int GetDecodedOffset(int column) const;
    const BYTE* GetDecodedData(int column) const;

    int ReadColumnRaw(int column, BYTE* out, int size) override;
    int FindFirstRow() override;
    int LoadPage(ULONGLONG position, int mode) override;
    int GetColumnStorageSize(int column) override;
    int GetCurrentColumnSize() override;
    int BeginColumns() override;
    // Rows stand whole in their slots: no search by offset, no continuations,
    // no column measure.
    int FindNextRowByOffset(int) override { return -1; }
    int NextContinuationRow() override { return 0; }
    int MeasureRecordColumns(int*) override { return 1; }

protected:
    // The column layout of a page just read into the page buffer.
    virtual void PrepareLoadedPage() = 0;
    // Page state of the engine's own cleared before a page is read.
    virtual void ClearLoadedPageState() {}
    // Where the search for a row's start begins on the current page.
    virtual int FirstRowSearchStart() const { return m_rowOffset; }
    // Types whose raw reads keep a byte for the text's terminating NUL.
    virtual bool ReservesTextEnd(int type) const = 0;
    // Stored size of a NUMERIC or DECIMAL of the precision.
    virtual int DecimalStorageSize(int precision) const = 0;

    // Takes a page into the extractor's own buffer, where pages are decoded.
    void TakePageCopy(const BYTE* page);
    // The start of a column's text: false (out empty) without a decoded row.
    bool BeginColumnText(char* out, int size) const;
    // The start of a column's write: the status cleared, the cursor at the
    // column of a current row.
    bool BeginColumnWrite(int column);
    // The first piece of a large value as a short text: at most 100 bytes of
    // text or UTF-16 text, or the bytes as a hex literal. False when the
    // value does not open.
    enum class LargeObjectPreview { Text, Utf16Text, Hex };
    bool PreviewLargeObject(int type, LargeObjectPreview form, BYTE* chunk, char* out, int size);

    // Page offset of the current row; -1 when it did not decode. The
    // columns' page offsets and lengths.
    int m_rowStart = -1;
    int m_columnStart[DB_SLOTTED_MAX_COLUMNS] = {};
    int m_columnLength[DB_SLOTTED_MAX_COLUMNS] = {};
};
