#include "platform/odbc/BiffWorkbook.h"

#include <cstring>

namespace {

const uint16_t kBof = 0x0809;
const uint16_t kEof = 0x000A;
const uint16_t kInterfaceHdr = 0x00E1;
const uint16_t kMms = 0x00C1;
const uint16_t kInterfaceEnd = 0x00E2;
const uint16_t kWriteAccess = 0x005C;
const uint16_t kCodePage = 0x0042;
const uint16_t kDsf = 0x0161;
const uint16_t kWindow1 = 0x003D;
const uint16_t kFont = 0x0031;
const uint16_t kFormat = 0x041E;
const uint16_t kXf = 0x00E0;
const uint16_t kStyle = 0x0293;
const uint16_t kBoundSheet = 0x0085;
const uint16_t kSst = 0x00FC;
const uint16_t kContinue = 0x003C;
const uint16_t kExtSst = 0x00FF;
const uint16_t kDimensions = 0x0200;
const uint16_t kWindow2 = 0x023E;
const uint16_t kNumber = 0x0203;
const uint16_t kLabelSst = 0x00FD;

const size_t kMostRecordData = 8224;
const size_t kMostStream = 0x7FFFFFFF;
// The writer's name in WRITEACCESS: how the reader knows its own files.
const char kWriter[] = "Corvessa workbook writer";
const uint16_t kCurrencyFormat = 164;
const char16_t kCurrencyFormatText[] = u"\"\u00A5\"#,##0.00;\\-\"\u00A5\"#,##0.00";
const uint16_t kNumberXf = 15;
const uint16_t kCurrencyXf = 16;
const size_t kStyleXfs = 15;

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

class StreamWriter {
public:
    explicit StreamWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void Begin(uint16_t type)
    {
        m_header = m_out.size();
        Put16(type);
        Put16(0);
    }
    void End()
    {
        size_t length = m_out.size() - m_header - 4;
        m_out[m_header + 2] = (uint8_t)length;
        m_out[m_header + 3] = (uint8_t)(length >> 8);
    }
    size_t Room() const { return kMostRecordData - (m_out.size() - m_header - 4); }
    size_t OffsetInRecord() const { return m_out.size() - m_header; }

    void Put8(uint8_t v) { m_out.push_back(v); }
    void Put16(uint16_t v)
    {
        m_out.push_back((uint8_t)v);
        m_out.push_back((uint8_t)(v >> 8));
    }
    void Put32(uint32_t v)
    {
        Put16((uint16_t)v);
        Put16((uint16_t)(v >> 16));
    }
    void PutDouble(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, 8);
        Put32((uint32_t)bits);
        Put32((uint32_t)(bits >> 32));
    }
    void PutChars(const std::u16string& text, size_t from, size_t count, bool wide)
    {
        for (size_t i = from; i < from + count; ++i) {
            if (wide)
                Put16(text[i]);
            else
                Put8((uint8_t)text[i]);
        }
    }
    void Record(uint16_t type, const std::vector<uint8_t>& data)
    {
        Begin(type);
        m_out.insert(m_out.end(), data.begin(), data.end());
        End();
    }
    size_t Size() const { return m_out.size(); }
    void Patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = (uint8_t)(v >> (8 * i));
    }

private:
    std::vector<uint8_t>& m_out;
    size_t m_header = 0;
};

bool IsWide(const std::u16string& text)
{
    for (char16_t c : text) {
        if (c > 0xFF)
            return true;
    }
    return false;
}

void Bof(StreamWriter& w, uint16_t kind)
{
    w.Begin(kBof);
    w.Put16(0x0600);
    w.Put16(kind);
    w.Put16(0x0DBB);
    w.Put16(0x07CC);
    w.Put32(0);
    w.Put32(0x00000006);
    w.End();
}

void Simple(StreamWriter& w, uint16_t type, std::initializer_list<uint16_t> words)
{
    w.Begin(type);
    for (uint16_t v : words)
        w.Put16(v);
    w.End();
}

void Font(StreamWriter& w)
{
    static const char kName[] = "Arial";
    w.Begin(kFont);
    w.Put16(200);
    w.Put16(0);
    w.Put16(0x7FFF);
    w.Put16(400);
    w.Put16(0);
    w.Put8(0);
    w.Put8(0);
    w.Put8(0);
    w.Put8(0);
    w.Put8((uint8_t)strlen(kName));
    w.Put8(0);
    for (const char* p = kName; *p; ++p)
        w.Put8((uint8_t)*p);
    w.End();
}

void Xf(StreamWriter& w, uint16_t format, uint16_t flags, uint8_t used)
{
    w.Begin(kXf);
    w.Put16(0);
    w.Put16(format);
    w.Put16(flags);
    w.Put8(0x20);
    w.Put8(0);
    w.Put8(0);
    w.Put8(used);
    w.Put32(0);
    w.Put32(0);
    w.Put16(0x20C0);
    w.End();
}

// The shared strings, continued over CONTINUE records: a string's header is
// never split, a character never, and each continuation starts with the
// string's option byte.
void SharedStrings(StreamWriter& w, const std::vector<std::u16string>& strings, uint32_t total)
{
    const size_t bucket = std::max<size_t>(8, strings.size() / 128 + 1);
    std::vector<std::pair<uint32_t, uint16_t>> buckets;
    w.Begin(kSst);
    w.Put32(total);
    w.Put32((uint32_t)strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::u16string& s = strings[i];
        const bool wide = IsWide(s);
        const size_t unit = wide ? 2 : 1;
        if (w.Room() < 3 + unit) {
            w.End();
            w.Begin(kContinue);
        }
        if (i % bucket == 0)
            buckets.emplace_back((uint32_t)w.Size(), (uint16_t)w.OffsetInRecord());
        w.Put16((uint16_t)s.size());
        w.Put8(wide ? 1 : 0);
        size_t done = 0;
        while (done < s.size()) {
            size_t n = std::min(s.size() - done, w.Room() / unit);
            if (n == 0) {
                w.End();
                w.Begin(kContinue);
                w.Put8(wide ? 1 : 0);
                continue;
            }
            w.PutChars(s, done, n, wide);
            done += n;
        }
    }
    w.End();
    w.Begin(kExtSst);
    w.Put16((uint16_t)bucket);
    for (const auto& b : buckets) {
        w.Put32(b.first);
        w.Put16(b.second);
        w.Put16(0);
    }
    w.End();
}
}

uint32_t CBiffWorkbook::AddString(const std::u16string& text)
{
    auto found = m_index.find(text);
    if (found != m_index.end())
        return found->second;
    uint32_t index = (uint32_t)m_strings.size();
    m_strings.push_back(text);
    m_index.emplace(text, index);
    return index;
}

bool CBiffWorkbook::Write(std::vector<uint8_t>& stream) const
{
    stream.clear();
    if (sheets.empty() || m_strings.size() > 0x7FFFFFFF)
        return false;
    StreamWriter w(stream);
    Bof(w, 0x0005);
    Simple(w, kInterfaceHdr, {0x04B0});
    Simple(w, kMms, {0x0000});
    Simple(w, kInterfaceEnd, {});
    w.Begin(kWriteAccess);
    w.Put16((uint16_t)strlen(kWriter));
    w.Put8(0);
    for (const char* p = kWriter; *p; ++p)
        w.Put8((uint8_t)*p);
    for (size_t i = 3 + strlen(kWriter); i < 112; ++i)
        w.Put8(' ');
    w.End();
    Simple(w, kCodePage, {0x04B0});
    Simple(w, kDsf, {0x0000});
    Simple(w, kWindow1, {0x0000, 0x0000, 0x25BC, 0x1572, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258});
    // Font 4 is never read: four fonts.
    for (int i = 0; i < 4; ++i)
        Font(w);
    std::u16string currency = kCurrencyFormatText;
    w.Begin(kFormat);
    w.Put16(kCurrencyFormat);
    w.Put16((uint16_t)currency.size());
    w.Put8(1);
    w.PutChars(currency, 0, currency.size(), true);
    w.End();
    for (size_t i = 0; i < kStyleXfs; ++i)
        Xf(w, 0, 0xFFF5, i == 0 ? 0x00 : 0xF4);
    Xf(w, 0, 0x0001, 0x00);
    Xf(w, kCurrencyFormat, 0x0001, 0x04);
    Simple(w, kStyle, {0x8000, 0xFF00});
    std::vector<size_t> positions;
    for (const BiffSheet& sheet : sheets) {
        if (sheet.name.empty() || sheet.name.size() > 31)
            return false;
        const bool wide = IsWide(sheet.name);
        w.Begin(kBoundSheet);
        positions.push_back(w.Size());
        w.Put32(0);
        w.Put8(0);
        w.Put8(0);
        w.Put8((uint8_t)sheet.name.size());
        w.Put8(wide ? 1 : 0);
        w.PutChars(sheet.name, 0, sheet.name.size(), wide);
        w.End();
    }
    uint64_t references = 0;
    for (const BiffSheet& sheet : sheets) {
        for (const BiffRow& row : sheet.rows) {
            for (const BiffCell& cell : row.cells)
                references += cell.kind == BiffCell::Text;
        }
    }
    SharedStrings(w, m_strings, (uint32_t)std::min<uint64_t>(references, 0xFFFFFFFF));
    Simple(w, kEof, {});
    for (size_t s = 0; s < sheets.size(); ++s) {
        const BiffSheet& sheet = sheets[s];
        if (sheet.RowCount() > kBiffMostRows)
            return false;
        w.Patch32(positions[s], (uint32_t)w.Size());
        Bof(w, 0x0010);
        size_t columns = 0;
        for (const BiffRow& row : sheet.rows) {
            if (!row.cells.empty())
                columns = std::max<size_t>(columns, (size_t)row.cells.back().column + 1);
        }
        if (columns > kBiffMostColumns)
            return false;
        w.Begin(kDimensions);
        w.Put32(0);
        w.Put32((uint32_t)sheet.RowCount());
        w.Put16(0);
        w.Put16((uint16_t)columns);
        w.Put16(0);
        w.End();
        for (const BiffRow& row : sheet.rows) {
            for (const BiffCell& cell : row.cells) {
                if (cell.kind == BiffCell::Text) {
                    if (cell.text >= m_strings.size())
                        return false;
                    w.Begin(kLabelSst);
                    w.Put16((uint16_t)row.index);
                    w.Put16(cell.column);
                    w.Put16(kNumberXf);
                    w.Put32(cell.text);
                } else {
                    w.Begin(kNumber);
                    w.Put16((uint16_t)row.index);
                    w.Put16(cell.column);
                    w.Put16(cell.kind == BiffCell::Currency ? kCurrencyXf : kNumberXf);
                    w.PutDouble(cell.number);
                }
                w.End();
            }
            if (w.Size() > kMostStream)
                return false;
        }
        Simple(w, kWindow2, {s == 0 ? (uint16_t)0x06B6 : (uint16_t)0x02B6, 0, 0, 0x0040, 0, 0, 0, 0, 0});
        Simple(w, kEof, {});
    }
    return w.Size() <= kMostStream;
}

namespace {

struct Record {
    uint16_t type;
    const uint8_t* data;
    size_t length;
};

class StreamReader {
public:
    StreamReader(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}
    bool Next(Record& r)
    {
        if (m_at + 4 > m_size)
            return false;
        r.type = Get16(m_data + m_at);
        r.length = Get16(m_data + m_at + 2);
        if (r.length > kMostRecordData || m_at + 4 + r.length > m_size)
            return false;
        r.data = m_data + m_at + 4;
        m_at += 4 + r.length;
        return true;
    }
    bool Peek(uint16_t& type) const
    {
        if (m_at + 4 > m_size)
            return false;
        type = Get16(m_data + m_at);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

// Reads the shared strings from an SST record's pieces.
class PieceReader {
public:
    explicit PieceReader(std::vector<Record> pieces) : m_pieces(std::move(pieces)) {}
    bool Get(size_t n, const uint8_t*& p)
    {
        if (m_piece < m_pieces.size() && m_at == m_pieces[m_piece].length) {
            ++m_piece;
            m_at = 0;
        }
        if (m_piece >= m_pieces.size() || m_pieces[m_piece].length - m_at < n)
            return false;
        p = m_pieces[m_piece].data + m_at;
        m_at += n;
        return true;
    }
    // At the start of a continuation: its option byte comes first.
    bool TakeContinuedOption(bool& wide)
    {
        if (m_piece < m_pieces.size() && m_at == m_pieces[m_piece].length && m_piece + 1 < m_pieces.size()) {
            ++m_piece;
            m_at = 0;
            const uint8_t* p;
            if (!Get(1, p) || (*p & ~1) != 0)
                return false;
            wide = (*p & 1) != 0;
            return true;
        }
        return true;
    }
    size_t Left() const
    {
        size_t left = 0;
        for (size_t i = m_piece; i < m_pieces.size(); ++i)
            left += m_pieces[i].length - (i == m_piece ? m_at : 0);
        return left;
    }
    bool AtPieceEnd() const { return m_piece < m_pieces.size() && m_at == m_pieces[m_piece].length; }

private:
    std::vector<Record> m_pieces;
    size_t m_piece = 0;
    size_t m_at = 0;
};

bool ReadStrings(const std::vector<Record>& pieces, CBiffWorkbook& book, uint32_t& unique,
                 std::vector<uint32_t>& map)
{
    PieceReader r(pieces);
    const uint8_t* p;
    if (!r.Get(8, p))
        return false;
    unique = Get32(p + 4);
    if ((uint64_t)unique * 3 > r.Left())
        return false;
    map.clear();
    map.reserve(unique);
    for (uint32_t i = 0; i < unique; ++i) {
        if (!r.Get(3, p))
            return false;
        size_t count = Get16(p);
        uint8_t option = p[2];
        if ((option & ~1) != 0)
            return false;
        bool wide = (option & 1) != 0;
        std::u16string text;
        text.reserve(count);
        while (text.size() < count) {
            if (r.AtPieceEnd() && !r.TakeContinuedOption(wide))
                return false;
            if (!r.Get(wide ? 2 : 1, p))
                return false;
            text.push_back(wide ? (char16_t)Get16(p) : (char16_t)*p);
        }
        map.push_back(book.AddString(text));
    }
    return true;
}

bool ReadSheet(const uint8_t* data, size_t size, size_t at, const std::vector<uint32_t>& strings, BiffSheet& sheet)
{
    StreamReader s(data, size, at);
    Record r;
    if (!s.Next(r) || r.type != kBof || r.length != 16 || Get16(r.data + 2) != 0x0010)
        return false;
    while (s.Next(r)) {
        switch (r.type) {
        case kDimensions:
            if (r.length != 14)
                return false;
            break;
        case kWindow2:
            break;
        case kEof:
            return true;
        case kNumber:
        case kLabelSst: {
            if (r.length != (r.type == kNumber ? 14u : 10u))
                return false;
            uint32_t row = Get16(r.data);
            uint16_t column = Get16(r.data + 2);
            uint16_t xf = Get16(r.data + 4);
            if (column >= kBiffMostColumns || (xf != kNumberXf && xf != kCurrencyXf))
                return false;
            // Cells come in the writer's order: by row, then by column.
            if (sheet.rows.empty() || sheet.rows.back().index < row) {
                BiffRow fresh;
                fresh.index = row;
                sheet.rows.push_back(std::move(fresh));
            } else if (sheet.rows.back().index != row || sheet.rows.back().cells.back().column >= column) {
                return false;
            }
            sheet.rows.back().cells.emplace_back();
            BiffCell& cell = sheet.rows.back().cells.back();
            cell.column = column;
            if (r.type == kNumber) {
                uint64_t bits = (uint64_t)Get32(r.data + 6) | ((uint64_t)Get32(r.data + 10) << 32);
                memcpy(&cell.number, &bits, 8);
                cell.kind = xf == kCurrencyXf ? BiffCell::Currency : BiffCell::Number;
            } else {
                uint32_t index = Get32(r.data + 6);
                if (index >= strings.size() || xf != kNumberXf)
                    return false;
                cell.kind = BiffCell::Text;
                cell.text = strings[index];
            }
            break;
        }
        default:
            return false;
        }
    }
    return false;
}
}

bool CBiffWorkbook::Read(const uint8_t* data, size_t size)
{
    sheets.clear();
    m_strings.clear();
    m_index.clear();
    StreamReader s(data, size, 0);
    Record r;
    if (!s.Next(r) || r.type != kBof || r.length != 16 || Get16(r.data) != 0x0600 || Get16(r.data + 2) != 0x0005)
        return false;
    bool ours = false;
    std::vector<uint32_t> sheetAt;
    std::vector<uint32_t> strings;
    uint32_t unique = 0;
    while (s.Next(r)) {
        switch (r.type) {
        case kWriteAccess: {
            size_t n = strlen(kWriter);
            ours = r.length >= 3 + n && Get16(r.data) == n && r.data[2] == 0
                   && memcmp(r.data + 3, kWriter, n) == 0;
            break;
        }
        case kInterfaceHdr:
        case kMms:
        case kInterfaceEnd:
        case kCodePage:
        case kDsf:
        case kWindow1:
        case kFont:
        case kFormat:
        case kXf:
        case kStyle:
        case kExtSst:
            break;
        case kBoundSheet: {
            if (r.length < 8 || sheetAt.size() >= 0xFFFF)
                return false;
            size_t count = r.data[6];
            bool wide = (r.data[7] & 1) != 0;
            if (count == 0 || count > 31 || r.length != 8 + count * (wide ? 2 : 1))
                return false;
            BiffSheet sheet;
            for (size_t i = 0; i < count; ++i)
                sheet.name.push_back(wide ? (char16_t)Get16(r.data + 8 + 2 * i) : (char16_t)r.data[8 + i]);
            sheets.push_back(std::move(sheet));
            sheetAt.push_back(Get32(r.data));
            break;
        }
        case kSst: {
            std::vector<Record> pieces{r};
            uint16_t next;
            while (s.Peek(next) && next == kContinue) {
                if (!s.Next(r))
                    return false; // a piece cut off by the stream's end
                pieces.push_back(r);
            }
            if (!strings.empty() || !ReadStrings(pieces, *this, unique, strings))
                return false;
            break;
        }
        case kEof: {
            if (!ours || sheets.empty())
                return false;
            for (size_t i = 0; i < sheets.size(); ++i) {
                if (sheetAt[i] >= size || !ReadSheet(data, size, sheetAt[i], strings, sheets[i]))
                    return false;
            }
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}
