// Bitmaps, icons, cursors and dialog templates from the resources.
#include "platform/winui/WinResources.h"

#include "platform/win32/LastError.h"
#include "platform/winui/BitmapImpl.h"
#include "platform/winui/UiLayer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

struct HICON__ {
    winui::IconInfo info;
};

namespace {

constexpr DWORD kBitmapInfoHeaderSize = 40;
constexpr DWORD kBitmapCoreHeaderSize = 12;
constexpr int kMaxBitmapSide = 32768;

WORD Le16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) { return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24); }

std::mutex g_bitmapMutex;
std::unordered_set<HBITMAP> g_bitmaps;

// The resource bytes of type/name, or null with the last error of FindResource.
const BYTE* ResourceBytes(LPCSTR type, LPCSTR name, DWORD* size)
{
    HRSRC found = FindResource(nullptr, name, type);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    *size = SizeofResource(nullptr, found);
    return data;
}

// Checks a DIB's header, colour table and bits against its size.
bool ReadDibHeader(const BYTE* data, DWORD size, int& width, int& height, WORD& bitCount)
{
    if (!data || size < 4)
        return false;
    DWORD headerSize = Le32(data);
    DWORD compression = 0;
    DWORD colorsUsed = 0;
    long long w = 0, h = 0;
    if (headerSize == kBitmapCoreHeaderSize && size >= kBitmapCoreHeaderSize) {
        w = Le16(data + 4);
        h = Le16(data + 6);
        bitCount = Le16(data + 10);
    } else if (headerSize >= kBitmapInfoHeaderSize && headerSize <= size) {
        w = (int32_t)Le32(data + 4);
        h = (int32_t)Le32(data + 8);
        bitCount = Le16(data + 14);
        compression = Le32(data + 16);
        colorsUsed = Le32(data + 32);
    } else {
        return false;
    }
    if (h < 0)
        h = -h; // top-down
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    unsigned long long colors = 0;
    if (bitCount <= 8)
        colors = colorsUsed ? colorsUsed : (1u << bitCount);
    else
        colors = colorsUsed;
    if (colors > 256 && bitCount <= 8)
        return false;
    unsigned long long entry = headerSize == kBitmapCoreHeaderSize ? 3 : 4;
    unsigned long long masks = (compression == 3 && headerSize == kBitmapInfoHeaderSize) ? 12 : 0; // BI_BITFIELDS
    unsigned long long bitsOffset = headerSize + masks + colors * entry;
    if (bitsOffset > size)
        return false;
    if (compression == 0 || compression == 3) {
        unsigned long long stride = (((unsigned long long)w * bitCount + 31) / 32) * 4;
        if (bitsOffset + stride * (unsigned long long)h > size)
            return false;
    } else if (compression != 1 && compression != 2) { // BI_RLE8, BI_RLE4 are kept as they are
        return false;
    }
    width = (int)w;
    height = (int)h;
    return true;
}

// Key of a resource name in the shared icon and cursor tables.
std::string NameKey(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string((unsigned)(ULONG_PTR)name);
    std::string key;
    for (const char* p = name; *p; ++p)
        key += (*p >= 'a' && *p <= 'z') ? (char)(*p - 'a' + 'A') : *p;
    return key;
}

struct StandardIds {
    WORD first;
    WORD last;
};
constexpr StandardIds kStandardIcons{32512, 32518};
constexpr StandardIds kStandardCursors{32512, 32651};

bool IsStandardCursorId(WORD id)
{
    static const WORD ids[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643,
                               32644, 32645, 32646, 32648, 32649, 32650, 32651};
    for (WORD v : ids)
        if (v == id)
            return true;
    return false;
}

HICON StandardObject(bool cursor, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    WORD id = (WORD)(ULONG_PTR)name;
    const StandardIds& range = cursor ? kStandardCursors : kStandardIcons;
    if (id < range.first || id > range.last || (cursor && !IsStandardCursorId(id)))
        return nullptr;
    static HICON__ icons[kStandardIcons.last - kStandardIcons.first + 1];
    static HICON__ cursors[kStandardCursors.last - kStandardCursors.first + 1];
    HICON__& o = cursor ? cursors[id - range.first] : icons[id - range.first];
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!o.info.standard) {
        o.info.standard = true;
        o.info.cursor = cursor;
        o.info.standardId = id;
        o.info.width = o.info.height = 32;
        o.info.bitCount = 32;
    }
    return &o;
}

// Picks the best entry of a group: 32 x 32 first, else the largest; then the most bits.
bool PickGroupEntry(const BYTE* group, DWORD size, bool cursor, WORD& id, int& width, int& height, WORD& bitCount)
{
    if (!group || size < 6 || Le16(group) != 0 || Le16(group + 2) != (cursor ? 2 : 1))
        return false;
    WORD count = Le16(group + 4);
    if (count == 0 || 6 + (DWORD)count * 14 > size)
        return false;
    bool found = false;
    long long bestScore = -1;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* e = group + 6 + (size_t)i * 14;
        int w, h;
        WORD bits;
        if (cursor) {
            w = Le16(e);
            h = Le16(e + 2) / 2;
            bits = Le16(e + 6);
        } else {
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
            bits = Le16(e + 6);
        }
        long long score = (w == 32 && h == 32 ? (1LL << 40) : 0) + (long long)w * h * 64 + bits;
        if (score > bestScore) {
            bestScore = score;
            found = true;
            id = Le16(e + 12);
            width = w;
            height = h;
            bitCount = bits;
        }
    }
    return found;
}

HICON LoadGroupImage(bool cursor, LPCSTR name)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<HICON__>> shared[2];
    std::string key = NameKey(name);
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = shared[cursor].find(key);
        if (it != shared[cursor].end())
            return it->second.get();
    }
    DWORD groupSize = 0;
    const BYTE* group = ResourceBytes(cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, name, &groupSize);
    if (!group)
        return nullptr;
    WORD imageId = 0;
    auto o = std::make_unique<HICON__>();
    winui::IconInfo& info = o->info;
    info.cursor = cursor;
    if (!PickGroupEntry(group, groupSize, cursor, imageId, info.width, info.height, info.bitCount)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    DWORD imageSize = 0;
    const BYTE* image = ResourceBytes(cursor ? RT_CURSOR : RT_ICON, MAKEINTRESOURCE(imageId), &imageSize);
    if (!image)
        return nullptr;
    if (cursor) {
        if (imageSize < 4) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        info.hotspot = POINT{(LONG)Le16(image), (LONG)Le16(image + 2)};
        image += 4;
        imageSize -= 4;
    }
    if (imageSize == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    info.image = image;
    info.imageSize = imageSize;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = shared[cursor][key];
    if (!slot)
        slot = std::move(o);
    return slot.get();
}

HICON LoadIconOrCursor(HINSTANCE instance, LPCSTR name, bool cursor)
{
    if (!name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (!instance) {
        if (HICON standard = StandardObject(cursor, name))
            return standard;
    }
    if (HICON loaded = LoadGroupImage(cursor, name))
        return loaded;
    DWORD error = GetLastError();
    if (HICON standard = StandardObject(cursor, name))
        return standard;
    SetLastError(error);
    return nullptr;
}

} // namespace

HBITMAP LoadBitmap(HINSTANCE, LPCSTR name)
{
    DWORD size = 0;
    const BYTE* data = name ? ResourceBytes(RT_BITMAP, name, &size) : nullptr;
    if (!data) {
        if (!name)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int width = 0, height = 0;
    WORD bitCount = 0;
    if (!ReadDibHeader(data, size, width, height, bitCount)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto* b = new HBITMAP__;
    b->width = width;
    b->height = height;
    b->bitCount = bitCount;
    b->dib.assign(data, data + size);
    std::lock_guard<std::mutex> guard(g_bitmapMutex);
    g_bitmaps.insert(b);
    return b;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    return LoadIconOrCursor(instance, name, false);
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    return LoadIconOrCursor(instance, name, true);
}

BOOL DestroyIcon(HICON icon)
{
    return icon ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    return cursor ? TRUE : FALSE;
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer)
{
    HBITMAP b = static_cast<HBITMAP>(object);
    std::lock_guard<std::mutex> guard(g_bitmapMutex);
    if (!b || !g_bitmaps.count(b))
        return 0;
    if (!buffer)
        return (int)sizeof(BITMAP);
    if (size < (int)sizeof(BITMAP))
        return 0;
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = b->width;
    info.bmHeight = b->height;
    info.bmWidthBytes = ((b->width * b->bitCount + 15) / 16) * 2;
    info.bmPlanes = 1;
    info.bmBitsPixel = b->bitCount;
    info.bmBits = nullptr;
    std::memcpy(buffer, &info, sizeof(info));
    return (int)sizeof(BITMAP);
}

DWORD GetObjectType(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(g_bitmapMutex);
    return object && g_bitmaps.count(static_cast<HBITMAP>(object)) ? OBJ_BITMAP : 0;
}

namespace winui {

bool FindDialogResource(HINSTANCE, LPCSTR name, const void** data, size_t* size)
{
    DWORD bytes = 0;
    const BYTE* found = name ? ResourceBytes(RT_DIALOG, name, &bytes) : nullptr;
    if (!found) {
        if (!name)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    *data = found;
    *size = bytes;
    return true;
}

bool GetIconDetails(HICON icon, IconInfo& out)
{
    if (!icon)
        return false;
    out = icon->info;
    return true;
}

bool DeleteBitmapObject(HGDIOBJ object)
{
    HBITMAP b = static_cast<HBITMAP>(object);
    {
        std::lock_guard<std::mutex> guard(g_bitmapMutex);
        if (!b || !g_bitmaps.erase(b))
            return false;
    }
    delete b;
    return true;
}

} // namespace winui
