/*
 * Reads Windows metafiles in the old 16-bit record format and draws them on a device context.
 * SetWinMetaFileBits checks the header and keeps a copy of the bytes; PlayEnhMetaFile maps the
 * picture onto a rectangle and runs a Player, which walks the records and turns each known one
 * into a GDI call. Sizes and counts in the data are checked against the bytes present, so a
 * cut-off record is skipped or read as zeros. The caller's device context is saved before playing
 * and restored after it.
 */
#include "platform/winui/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

struct HENHMETAFILE__ {
    std::vector<BYTE> bits;  // from the 9-word header on
    LONG mm = MM_ANISOTROPIC;
    LONG xExt = 0, yExt = 0;
    // The placeable header's bounds, when there is one.
    bool placeable = false;
    // Only meaningful when placeable is set.
    RECT bounds{0, 0, 0, 0};
};

namespace {

const DWORD kPlaceableKey = 0x9AC6CDD7;

// Put together from bytes, so p needs no alignment; the caller must make sure that two bytes are
// there.
WORD U16(const BYTE* p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

// Gives the sign back to 16-bit coordinates: 0xFFFF becomes -1.
short S16(const BYTE* p)
{
    return (short)U16(p);
}

DWORD U32(const BYTE* p)
{
    return (DWORD)U16(p) | ((DWORD)U16(p + 2) << 16);
}

// One record's parameters, every read bounded by the record.
struct Params {
    const BYTE* p;
    size_t bytes;
    // Positions count 16-bit words from the first parameter. With 4 bytes, Has(1) holds because (1
    // + 1) * 2 is 4, and Has(2) does not.
    bool Has(size_t word, size_t words = 1) const { return (word + words) * 2 <= bytes; }
    short S(size_t word) const { return Has(word) ? S16(p + 2 * word) : 0; }
    WORD U(size_t word) const { return Has(word) ? U16(p + 2 * word) : 0; }
    // A 32-bit value covers two words, and both must be present.
    DWORD D(size_t word) const { return Has(word, 2) ? U32(p + 2 * word) : 0; }
};

// The points of an elliptic arc in the box, counter-clockwise from the
// start radial to the end radial.
std::vector<POINT> ArcPoints(int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    // The absolute values allow a box whose corners are given in reverse.
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = std::abs(r - l) / 2.0, ry = std::abs(b - t) / 2.0;
    // y grows downwards here but upwards for atan2, hence the minus; the points below turn it back
    // in the same way.
    double a0 = std::atan2(-(ys - cy), xs - cx), a1 = std::atan2(-(ye - cy), xe - cx);
    // The end must lie after the start to run counter-clockwise. Equal radials thus give a full
    // turn, the whole ellipse.
    if (a1 <= a0)
        a1 += 2 * M_PI;
    // About one step for every 4 units of arc: a full circle of radius 100 gets 628 / 4 = 157. The
    // limits keep tiny arcs round and huge ones affordable.
    int steps = std::clamp((int)((a1 - a0) * std::max(rx, ry) / 4), 8, 720);
    std::vector<POINT> points;
    // Both ends are included, so there are steps + 1 points.
    for (int i = 0; i <= steps; ++i) {
        double a = a0 + (a1 - a0) * i / steps;
        points.push_back(POINT{(LONG)std::lround(cx + rx * std::cos(a)), (LONG)std::lround(cy - ry * std::sin(a))});
    }
    return points;
}

// Plays one metafile once. Records name their pens, brushes and fonts by slot number in m_objects,
// so the order in which slots are filled is part of the format.
class Player {
public:
    Player(HDC dc, const HENHMETAFILE__& mf) : m_dc(dc), m_mf(mf) {}
    ~Player()
    {
        for (HGDIOBJ o : m_objects)
            if (o)
                DeleteObject(o);
    }

    void Play()
    {
        const std::vector<BYTE>& b = m_mf.bits;
        // The header gives its own length in words: 9 words put the first record at byte 18.
        // SetWinMetaFileBits has made sure that these header bytes exist.
        size_t at = U16(&b[2]) * 2;
        // The number of slots comes from the header, and the table does not grow afterwards.
        m_objects.assign(U16(&b[10]), nullptr);
        // A record begins with a 4-byte size and a 2-byte function number; fewer bytes than that
        // cannot be one.
        while (at + 6 <= b.size()) {
            DWORD words = U32(&b[at]);
            WORD function = U16(&b[at + 4]);
            // Function 0 ends the metafile. A size below 3 words would not even cover the record's
            // own start, and 0 would loop forever. The product is taken in 64 bits so that a huge
            // size cannot wrap and pass the test.
            if (function == 0 || words < 3 || (ULONGLONG)words * 2 > b.size() - at)
                break;
            // The size counts the 6 bytes before the parameters too: a record of 5 words has 4
            // bytes of them.
            Params params{&b[at + 6], (size_t)words * 2 - 6};
            Record(function, params);
            at += (size_t)words * 2;
        }
    }

private:
    // Takes ownership and uses the lowest free slot, as the record numbers expect: after pen 0,
    // brush 1 and font 2, deleting 1 makes the next object number 1.
    void Keep(HGDIOBJ object)
    {
        auto slot = std::find(m_objects.begin(), m_objects.end(), nullptr);
        // With no slot free, no record could ever name the object, so it is deleted at once.
        if (slot == m_objects.end()) {
            if (object)
                DeleteObject(object);
            return;
        }
        *slot = object;
    }

    std::vector<POINT> Points(const Params& q, size_t word, size_t count)
    {
        std::vector<POINT> points;
        // All or nothing: if the record is too short for count points, the result is empty and
        // callers draw nothing.
        if (!q.Has(word, count * 2))
            return points;
        for (size_t i = 0; i < count; ++i)
            points.push_back(POINT{q.S(word + 2 * i), q.S(word + 2 * i + 1)});
        return points;
    }

    std::string Text(const Params& q, size_t word, size_t count)
    {
        // Characters are packed two to a word, so an odd count is rounded up: 5 characters need 3
        // words.
        if (!q.Has(word, (count + 1) / 2))
            return std::string();
        return std::string((const char*)q.p + 2 * word, count);
    }

    void Dib(const Params& q, size_t dibWord, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
             DWORD rop, UINT usage)
    {
        // 20 words are the 40 bytes of a usual bitmap header; the fixed offsets read below all lie
        // within them.
        if (!q.Has(dibWord, 20))
            return;
        const BYTE* dib = q.p + 2 * dibWord;
        size_t length = q.bytes - 2 * dibWord;
        DWORD headerSize = U32(dib);
        if (headerSize < 12 || headerSize > length)
            return;
        // The 12-byte header has 16-bit sizes, so its bit count stands at byte 10 and not 14.
        WORD bitCount = headerSize == 12 ? U16(dib + 10) : U16(dib + 14);
        DWORD colors = headerSize >= 40 ? U32(dib + 32) : 0;
        // No colour count means a full table up to 8 bits a pixel: 16 entries at 4 bits, 256 at 8.
        if (!colors && bitCount <= 8)
            colors = 1u << bitCount;
        // Colour entries are 3 bytes after the old header and 4 after the newer ones. A 40-byte
        // header at 4 bits thus gives 40 + 16 * 4 = 104 bytes before the pixels.
        size_t entry = headerSize == 12 ? 3 : 4;
        size_t infoLength = headerSize + (headerSize >= 40 && U32(dib + 16) == 3 ? 12 : 0) + colors * entry;
        if (infoLength > length)
            return;
        // The pixels start right after the colours; both lengths go along so that reading can stop
        // at the end of the record.
        StretchDIBitsChecked(m_dc, dx, dy, dw, dh, sx, sy, sw, sh, dib + infoLength, length - infoLength, dib,
                             infoLength, usage, rop);
    }

    void Record(WORD function, const Params& q)
    {
        switch (function) {
        case 0x020B:  // SETWINDOWORG
            // Parameters are stored last argument first, so y comes before x here and in most
            // cases below.
            SetWindowOrgEx(m_dc, q.S(1), q.S(0), nullptr);
            break;
        case 0x020C:  // SETWINDOWEXT
            // A zero extent would leave the mapping without a scale, so the old one is kept.
            if (q.S(1) && q.S(0))
                SetWindowExtEx(m_dc, q.S(1), q.S(0), nullptr);
            break;
        case 0x0201:  // SETBKCOLOR
            // Only the three colour bytes count; the top byte would give the value another
            // meaning.
            SetBkColor(m_dc, q.D(0) & 0xFFFFFF);
            break;
        case 0x0209:  // SETTEXTCOLOR
            SetTextColor(m_dc, q.D(0) & 0xFFFFFF);
            break;
        case 0x0102:  // SETBKMODE
            SetBkMode(m_dc, q.U(0));
            break;
        case 0x0104:  // SETROP2
            SetROP2(m_dc, q.U(0));
            break;
        case 0x0106:  // SETPOLYFILLMODE
            m_fillMode = q.U(0);
            break;
        case 0x012E:  // SETTEXTALIGN
            SetTextAlign(m_dc, q.U(0));
            break;
        case 0x001E:  // SAVEDC
            SaveDC(m_dc);
            ++m_saved;
            break;
        case 0x0127: {  // RESTOREDC: only levels this metafile saved
            int level = q.S(0);
            // Only relative levels within the metafile's own saves are followed. With two open, -2
            // is done and -3 ignored, since it would undo the state PlayEnhMetaFile saved.
            if (level < 0 && -level <= m_saved) {
                RestoreDC(m_dc, level);
                m_saved += level;
            }
            break;
        }
        case 0x02FA: {  // CREATEPENINDIRECT
            LOGPEN pen{q.U(0), POINT{q.S(1), q.S(2)}, q.D(3) & 0xFFFFFF};
            Keep(CreatePenIndirect(&pen));
            break;
        }
        case 0x02FC: {  // CREATEBRUSHINDIRECT
            LOGBRUSH brush{q.U(0), q.D(1) & 0xFFFFFF, q.U(3)};
            // Other styles need data that is not read here, so they become a solid brush of the
            // stored colour.
            Keep(brush.lbStyle == BS_SOLID || brush.lbStyle == BS_NULL || brush.lbStyle == BS_HATCHED
                     ? CreateBrushIndirect(&brush)
                     : CreateSolidBrush(brush.lbColor));
            break;
        }
        case 0x02FB: {  // CREATEFONTINDIRECT
            LOGFONT font{};
            font.lfHeight = q.S(0);
            font.lfWidth = q.S(1);
            font.lfEscapement = q.S(2);
            font.lfOrientation = q.S(3);
            font.lfWeight = q.S(4);
            // Eight single bytes follow the five words; if they are missing, the zeros of font
            // stay.
            if (q.Has(5, 4)) {
                const BYTE* b = q.p + 10;
                font.lfItalic = b[0];
                font.lfUnderline = b[1];
                font.lfStrikeOut = b[2];
                font.lfCharSet = b[3];
                font.lfPitchAndFamily = b[7];
            }
            // The face name starts at byte 18, after five words and eight bytes. Copying at most
            // LF_FACESIZE - 1 bytes leaves the last zero as its end.
            size_t faceBytes = q.bytes > 18 ? std::min<size_t>(q.bytes - 18, LF_FACESIZE - 1) : 0;
            if (faceBytes)
                strncpy(font.lfFaceName, (const char*)q.p + 18, faceBytes);
            Keep(CreateFontIndirect(&font));
            break;
        }
        case 0x012D: {  // SELECTOBJECT
            WORD i = q.U(0);
            // Slot numbers come from the data: ones beyond the table and emptied ones are ignored.
            if (i < m_objects.size() && m_objects[i])
                SelectObject(m_dc, m_objects[i]);
            break;
        }
        case 0x01F0: {  // DELETEOBJECT
            WORD i = q.U(0);
            if (i < m_objects.size() && m_objects[i]) {
                // A selected object is replaced by a stock one first.
                if (GetCurrentObject(m_dc, GetObjectType(m_objects[i])) == m_objects[i])
                    SelectObject(m_dc, GetStockObject(GetObjectType(m_objects[i]) == OBJ_PEN     ? BLACK_PEN
                                                      : GetObjectType(m_objects[i]) == OBJ_BRUSH ? WHITE_BRUSH
                                                                                                 : SYSTEM_FONT));
                DeleteObject(m_objects[i]);
                // Frees the slot for Keep and keeps the destructor from deleting the object twice.
                m_objects[i] = nullptr;
            }
            break;
        }
        case 0x0214:  // MOVETO
            MoveToEx(m_dc, q.S(1), q.S(0), nullptr);
            break;
        case 0x0213:  // LINETO
            LineTo(m_dc, q.S(1), q.S(0));
            break;
        case 0x0325:  // POLYLINE
        case 0x0324: {  // POLYGON
            std::vector<POINT> points = Points(q, 1, q.U(0));
            // Also catches the empty list that Points returns for a record that is too short.
            if (points.size() >= 2)
                (function == 0x0325 ? Polyline : Polygon)(m_dc, points.data(), (int)points.size());
            break;
        }
        case 0x0538: {  // POLYPOLYGON
            WORD polygons = q.U(0);
            if (!q.Has(1, polygons))
                break;
            // The counts of all polygons come first, then their points in one run. Two polygons of
            // 3 and 4 points start at word 3 and at 3 + 3 * 2 = 9.
            size_t word = 1 + polygons;
            for (WORD i = 0; i < polygons; ++i) {
                std::vector<POINT> points = Points(q, word, q.U(1 + i));
                // The next polygon is found only by stepping over this one, so a bad one ends the
                // record.
                if (points.size() < 2)
                    break;
                Polygon(m_dc, points.data(), (int)points.size());
                word += points.size() * 2;
            }
            break;
        }
        case 0x041B:  // RECTANGLE
            // Stored as bottom, right, top, left.
            Rectangle(m_dc, q.S(3), q.S(2), q.S(1), q.S(0));
            break;
        case 0x061C:  // ROUNDRECT
            RoundRect(m_dc, q.S(5), q.S(4), q.S(3), q.S(2), q.S(1), q.S(0));
            break;
        case 0x0418:  // ELLIPSE
            Ellipse(m_dc, q.S(3), q.S(2), q.S(1), q.S(0));
            break;
        case 0x0817:  // ARC
        case 0x081A:  // PIE
        case 0x0830: {  // CHORD
            // The last words are the box; before it come the end radial and the start radial, each
            // y first.
            std::vector<POINT> points =
                ArcPoints(q.S(7), q.S(6), q.S(5), q.S(4), q.S(3), q.S(2), q.S(1), q.S(0));
            if (function == 0x0817) {
                Polyline(m_dc, points.data(), (int)points.size());
            } else {
                // A pie runs through the centre of the box; Polygon then closes it. A chord is
                // closed straight from end to start, and an arc stays open.
                if (function == 0x081A)
                    points.push_back(POINT{(q.S(7) + q.S(5)) / 2, (q.S(6) + q.S(4)) / 2});
                Polygon(m_dc, points.data(), (int)points.size());
            }
            break;
        }
        case 0x0521: {  // TEXTOUT
            WORD count = q.U(0);
            std::string text = Text(q, 1, count);
            // The position follows the text: 5 characters fill words 1 to 3, so y is word 4 and x
            // word 5.
            size_t after = 1 + (count + 1) / 2;
            if (!text.empty() && q.Has(after, 2))
                TextOut(m_dc, q.S(after + 1), q.S(after), text.data(), (int)text.size());
            break;
        }
        case 0x0A32: {  // EXTTEXTOUT
            WORD count = q.U(2), options = q.U(3);
            size_t word = 4;
            RECT r{0, 0, 0, 0};
            // The rectangle is in the record only with one of these options; it then moves the
            // text from word 4 to word 8.
            bool hasRect = options & (ETO_CLIPPED | ETO_OPAQUE);
            if (hasRect) {
                r = RECT{q.S(4), q.S(5), q.S(6), q.S(7)};
                word = 8;
            }
            std::string text = Text(q, word, count);
            // Fails only when text is missing from the record. A count of 0 passes, so a rectangle
            // can be filled without text.
            if (text.size() == count)
                ExtTextOut(m_dc, q.S(1), q.S(0), options, hasRect ? &r : nullptr, text.data(), count, nullptr);
            break;
        }
        case 0x0F43:  // STRETCHDIB
            Dib(q, 11, q.S(10), q.S(9), q.S(8), q.S(7), q.S(6), q.S(5), q.S(4), q.S(3), q.D(0), q.U(2));
            break;
        case 0x0B41:  // DIBSTRETCHBLT
            // Has no usage word, so everything after the raster operation stands one word earlier
            // than in STRETCHDIB.
            Dib(q, 10, q.S(9), q.S(8), q.S(7), q.S(6), q.S(5), q.S(4), q.S(3), q.S(2), q.D(0), DIB_RGB_COLORS);
            break;
        // Unknown records are passed over; Play moves on by their size all the same.
        default:
            break;
        }
    }

    HDC m_dc;
    // Not a copy: the metafile must outlive the player.
    const HENHMETAFILE__& m_mf;
    std::vector<HGDIOBJ> m_objects;
    // Saves made by records and not yet restored; the limit for RESTOREDC.
    int m_saved = 0;
    int m_fillMode = 1;
};
}

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC, const METAFILEPICT* picture)
{
    // 18 bytes are the bare 9-word header.
    if (!bits || size < 18)
        return nullptr;
    auto mf = new HENHMETAFILE__;
    size_t at = 0;
    if (U32(bits) == kPlaceableKey) {
        if (size < 22 + 18) {
            delete mf;
            return nullptr;
        }
        mf->placeable = true;
        // The placeable header takes 22 bytes, with the bounds as four signed words from byte 6;
        // the ordinary header follows it.
        mf->bounds = RECT{S16(bits + 6), S16(bits + 8), S16(bits + 10), S16(bits + 12)};
        at = 22;
    }
    const BYTE* h = bits + at;
    // Accepts only type 1 or 2 with a header of 9 words, the length that Player relies on.
    if ((U16(h) != 1 && U16(h) != 2) || U16(h + 2) != 9) {
        delete mf;
        return nullptr;
    }
    // Copied without the placeable header, so the caller may release its buffer afterwards.
    mf->bits.assign(h, bits + size);
    if (picture) {
        mf->mm = picture->mm;
        mf->xExt = picture->xExt;
        mf->yExt = picture->yExt;
    }
    return mf;
}

BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE mf, const RECT* rect)
{
    if (!dc || !mf || !rect)
        return FALSE;
    int saved = SaveDC(dc);
    if (!saved)
        return FALSE;
    // Clips before the mapping changes, because rect is given in the caller's coordinates.
    IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    // Must come before the extents below, which a fixed mapping mode would ignore.
    SetMapMode(dc, MM_ANISOTROPIC);
    // A window the records do not set: the placeable bounds, else the box.
    if (mf->placeable) {
        SetWindowOrgEx(dc, mf->bounds.left, mf->bounds.top, nullptr);
        // Bounds 1000 wide on a box of 200 scale by a fifth. Empty or reversed bounds count as 1,
        // so the extent is never zero.
        SetWindowExtEx(dc, std::max<LONG>(1, mf->bounds.right - mf->bounds.left),
                       std::max<LONG>(1, mf->bounds.bottom - mf->bounds.top), nullptr);
    } else {
        // Window and viewport get the same size here, so units stay 1 to 1 until the records set a
        // window of their own.
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, std::max<LONG>(1, rect->right - rect->left), std::max<LONG>(1, rect->bottom - rect->top),
                       nullptr);
    }
    SetViewportOrgEx(dc, rect->left, rect->top, nullptr);
    SetViewportExtEx(dc, rect->right - rect->left, rect->bottom - rect->top, nullptr);
    {
        Player player(dc, *mf);
        player.Play();
    }
    // Goes back to the exact level saved above, which also drops saves that the records left open.
    RestoreDC(dc, saved);
    return TRUE;
}

// Frees the handle with its copy of the bytes; it must not be used again.
BOOL DeleteEnhMetaFile(HENHMETAFILE mf)
{
    if (!mf)
        return FALSE;
    delete mf;
    return TRUE;
}
