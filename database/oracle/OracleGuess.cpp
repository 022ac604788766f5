// Definitions guessed from an Oracle object's own rows: sampled records of
// the found object, or the raw row pieces of a loaded block.
#include "database/DbObjectPages.h"
#include "database/oracle/OracleExtractor.h"
#include "database/oracle/OracleValues.h"

#include <algorithm>
#include <cstdio>

namespace {

// Type codes as column definitions store them. Code 0 stands for a column without a type yet.
const int kVarchar = 4, kRaw = 7, kNumber = 17, kDate = 20;
const ULONGLONG kSample = 100;
const ULONGLONG kSampleAll = 300;

// Appends untyped, nullable columns until the definition has the wanted number. Existing columns
// stay as they are, so pieces of different widths can share one definition: with 3 columns present
// and 5 wanted, FIELD004 and FIELD005 are added.
void AddFieldColumns(CDbTableDef* def, int columns)
{
    while (def->GetColumnCount() < columns) {
        char name[24];
        std::snprintf(name, sizeof name, "FIELD%03d", def->GetColumnCount() + 1);
        CDbColumnDef c;
        c.Set(name, 0, 0, 0, 1, 0, 0);
        if (!def->AddColumn(c))
            return;
    }
}

// A text guess widens a text column; a column without a type takes the guess.
void UpdateColumn(CDbTableDef* def, int column, int type, int length)
{
    CDbColumnDef c;
    if (type == 0 || !def->GetColumnCopy(column, &c))
        return;
    if (type == kVarchar && (c.typeCode == 0 || c.typeCode == kVarchar))
        c.length = std::max(c.length, length);
    if (c.typeCode == 0) {
        c.typeCode = type;
        if (type == kRaw)
            c.length = std::max(c.length, length);
    }
    def->SetColumn(column, c);
}

} // namespace

// Returns 1 with type 0 for a NULL and 0 when the value can't be read. Callers rely on the
// difference: after a NULL they go on to the next column, after a 0 they give up the row.
int COracleExtractor::GuessColumnType(int, int* type, int* length)
{
    *type = 0;
    *length = 0;
    if (m_rowIndex < 0 || m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd)
        return 0;
    if (m_page[m_rowOffset] == 0xFF)
        return 1;
    if (!CurrentColumnFits())
        return 0;
    int data = 0, stored = 0;
    GetValueSizes(m_rowOffset, &data, &stored);
    // The stored size includes the length prefix, so the difference between the two sizes is where
    // the data begins.
    const BYTE* value = m_page + m_rowOffset + (stored - data);
    // The strict formats are tried first, because text is the fallback that takes whatever is
    // left.
    if (IsOracleNumber(data, value)) {
        *type = kNumber;
    } else if (IsOracleDate(data, value)) {
        *type = kDate;
    } else if (data > 0 && value[0] == 0) {
        *type = kRaw;
        *length = data;
    } else {
        *type = kVarchar;
        *length = data;
    }
    return 1;
}

// Samples count records from first on and merges their guesses into the definition. The result is
// 1 once a record could be decoded, even if columns are still untyped; the caller checks that
// separately.
int COracleExtractor::GuessFromRecords(CDbTableDef* definition, const CDbObjectPages* object, ULONGLONG first,
                                       ULONGLONG count)
{
    if (!SeekRecord(first))
        return 0;
    int decoded = 0;
    for (ULONGLONG n = 0; n < count; ++n) {
        // A row wider than the object's recorded maximum, or none collected, fails the whole
        // sample instead of being skipped.
        if (m_rowsCollected == 0 || m_columnsInRow > object->maxColumns)
            return 0;
        if (BeginColumns()) {
            ++decoded;
            for (int c = 0; c < m_columnsInRow && c < definition->GetColumnCount(); ++c) {
                int type = 0, length = 0;
                if (!GuessColumnType(c, &type, &length))
                    break;
                UpdateColumn(definition, c, type, length);
                if (!NextColumn(c))
                    break;
            }
        }
        // No move follows the last sampled record, so a sample that ends at the object's last
        // record doesn't step beyond it.
        if (n + 1 < count && !MoveNext())
            break;
    }
    return decoded > 0 ? 1 : 0;
}

// Replaces the definition's columns with guessed ones. They are removed before sampling, so a
// failed guess leaves the caller with FIELD columns and not the old ones. The record position
// stays where sampling stopped.
int COracleExtractor::GuessTableDef(CDbTableDef* definition)
{
    const CDbObjectPages* object = m_object ? FindDbObjectPages(m_object) : nullptr;
    if (!definition || !object)
        return 0;
    ULONGLONG records = m_recordCount;
    // Below 300 records all are sampled. With 1000, the samples are records 0 to 99, then 500 to
    // 599 and 900 to 999, the later ones being read just while columns are untyped.
    ULONGLONG sample = records >= kSampleAll ? kSample : records;
    definition->RemoveAllColumns();
    AddFieldColumns(definition, object->maxColumns);
    // The guess runs under the definition being made; the extractor's own
    // columns come back afterwards.
    const CDbColumnDef* savedColumns = m_columns;
    int savedCount = m_columnCount, savedRequired = m_requiredColumns;
    SetColumns(definition->GetColumns(), definition->GetColumnCount(), 0);
    int result = 0;
    if (GuessFromRecords(definition, object, 0, sample)) {
        result = 1;
        if (records >= kSampleAll && !AllColumnsTyped(*definition)) {
            result = GuessFromRecords(definition, object, records / 2, kSample);
            if (result && !AllColumnsTyped(*definition))
                result = GuessFromRecords(definition, object, records - kSample, kSample);
        }
    }
    // Success and failure both come through here, so the extractor isn't left working with the
    // caller's definition.
    SetColumns(savedColumns, savedCount, savedRequired);
    return result;
}

// The counterpart of GuessColumnType for a raw piece, limited by the bytes remaining instead of by
// a decoded record. A longer value is judged by the part that fits: with a prefix of 1 and 20
// bytes remaining, at most 19 are looked at.
int COracleExtractor::GuessValueType(int remaining, int* type, int* length)
{
    *type = 0;
    *length = 0;
    if (m_rowOffset < 0 || m_rowOffset >= m_pageDataEnd)
        return 0;
    if (m_page[m_rowOffset] == 0xFF)
        return 1;
    if (!CurrentColumnFits())
        return 0;
    int data = 0, stored = 0;
    GetValueSizes(m_rowOffset, &data, &stored);
    int prefix = stored - data;
    if (prefix >= remaining)
        return 0;
    int n = std::min(data, remaining - prefix);
    const BYTE* value = m_page + m_rowOffset + prefix;
    if (IsOracleNumber(n, value)) {
        *type = kNumber;
    } else if (IsOracleDate(n, value)) {
        *type = kDate;
    } else {
        *type = kVarchar;
        *length = n;
    }
    return 1;
}

// Walks a piece's columns by their stored sizes and merges the guesses into the definition. It
// moves m_rowOffset and doesn't put it back.
int COracleExtractor::GuessFromPiece(CDbTableDef* definition, int columns, int offset, int remaining)
{
    AddFieldColumns(definition, columns);
    const OracleRowFlag* f = RowFlagAt(offset);
    // The piece's own header: flag, lock byte and, in table blocks, the
    // column count with the next piece's address or the cluster key.
    int header = m_blockMode == 2 ? 2 : (f ? f->header : 3);
    m_rowOffset = offset + header;
    // The caller has already taken off 3 bytes for a header. A header of 9 bytes costs 6 more, and
    // the 2 bytes of block mode 2 give one back.
    remaining -= header - 3;
    for (int c = 0; c < columns && c < definition->GetColumnCount(); ++c) {
        int type = 0, length = 0;
        if (!GuessValueType(remaining, &type, &length))
            break;
        // A NULL occupies its single 0xFF byte, so the walk moves on by 1 without a size lookup.
        int stored = 1;
        if (type != 0) {
            GetValueSizes(m_rowOffset, nullptr, &stored);
            UpdateColumn(definition, c, type, length);
        }
        if (stored >= remaining)
            break;
        remaining -= stored;
        m_rowOffset += stored;
        // After the last key column an embedded row starts with its own 3 bytes, 0x2C, 0 and a
        // third one. They are stepped over so that the next column begins at a value.
        if (m_blockMode == 2 && c == m_keyColumns - 1 && m_rowOffset + 3 <= m_pageDataEnd &&
            m_page[m_rowOffset] == 0x2C && m_page[m_rowOffset + 1] == 0 && remaining > 3) {
            m_rowOffset += 3;
            remaining -= 3;
        }
    }
    return 1;
}

// Feeds the usable row pieces of the loaded block to GuessFromPiece. Kind 1 and kind 2 each shut
// out the flags of the other group below, and another kind lets both through. The result is 1 even
// when no piece qualified.
int COracleExtractor::CollectRowPieces(CDbObjectPages* object, int kind)
{
    if (!object || m_blockMode == 0)
        return 0;
    for (int slot = 0; slot < m_rowCount; ++slot) {
        int off = SlotOffset(slot);
        if (!IsAcceptableOffset(off))
            continue;
        if (off >= m_pageDataEnd - 3)
            break;
        if (!IsValidRow(m_page + off) || IsSlotExcluded(slot))
            continue;
        int c = RowColumnCount(off);
        int columns = 0;
        if (m_blockMode == 2) {
            // Key columns and the embedded row's columns.
            int start = m_rowOffset;
            // DecodeRow works on the current row, so the offset and index are pointed at this slot
            // for the call and restored afterwards.
            m_rowOffset = off;
            int index = m_rowIndex;
            m_rowIndex = 0;
            DecodeRow();
            columns = m_rowFlag ? m_columnsInRow : 0;
            m_rowIndex = index;
            m_rowOffset = start;
            if (columns <= 0)
                break;
        } else {
            switch (m_page[off]) {
            case 0x0C:
            case 0x28:
            case 0x2C:
            case 0x6C:
                columns = kind != 2 ? c : 0;
                break;
            case 0x1C:
            case 0x3C:
            case 0xAC:
                columns = kind != 1 ? c : 0;
                break;
            case 0x29:
                // One column fewer than the piece counts is used for these flags: a count of 5
                // gives 4, and a count of 1 leaves nothing to guess from.
                columns = kind != 2 && c > 1 ? c - 1 : 0;
                break;
            case 0x38:
            case 0xF8:
                columns = kind != 1 && c > 1 ? c - 1 : 0;
                break;
            default:
                break;
            }
        }
        if (columns > 0)
            GuessFromPiece(&object->tableDef, columns, off, m_pageDataEnd - 3 - off);
    }
    return 1;
}
