// Bitmaps, icons, cursors and dialog templates from the resources.
#include "platform/winui/WinResources.h"

#include "platform/win32/LastError.h"
#include "platform/winui/Dib.h"
#include "platform/winui/GdiObjects.h"
#include "platform/winui/UiLayer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Turns the program's resource bytes into bitmaps, icons, cursors and dialog template pointers. A
// group load runs in two steps: the group directory is read and scored to choose one image id,
// then that image is fetched and built into an object. LoadIcon and LoadCursor go through
// mutex-guarded tables, so repeated loads of a name give one shared object, while sized loads
// bypass the tables and build a new one. System ids come from a separate table of standard
// objects. Failures return null or false, mostly with the last error set.
WORD Le16(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }

// The resource bytes of type/name, or null with the last error of FindResource.
const BYTE* ResourceBytes(LPCSTR type, LPCSTR name, DWORD* size)
{
    // The null module stands for the running program, so the instance given to the public loaders
    // never selects where the bytes come from.
    HRSRC found = FindResource(nullptr, name, type);
    if (!found)
        return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    *size = SizeofResource(nullptr, found);
    return data;
}

// Key of a resource name in the shared icon and cursor tables.
std::string NameKey(LPCSTR name)
{
    // Ids and strings share one table: id 5 becomes "#5", while "main" and "Main" both become
    // "MAIN", as resource names ignore case.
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

// The cursor ids have gaps, so the range alone is not enough: 32517 lies between the first and
// last cursor id but is refused here, though it is valid as an icon.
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
    static std::mutex lock;
    static std::map<WORD, HICON> made[2];
    std::lock_guard<std::mutex> guard(lock);
    // The bool picks the table, 0 for icons and 1 for cursors, since the same id can mean one of
    // each. A null result is tried again on the next call.
    HICON& o = made[cursor][id];
    if (!o)
        o = winui::StandardIconObject(id, cursor);
    return o;
}

// Picks the best entry of a group: wantW x wantH first, else the largest
// (want 0: 32 x 32, else the largest), else the closest; then the most bits.
bool PickGroupEntry(const BYTE* group, DWORD size, bool cursor, int wantW, int wantH, WORD& id, int& width,
                    int& height, WORD& bitCount)
{
    const bool sized = wantW > 0 && wantH > 0;
    // One missing dimension drops both: 48 x 0 is treated as no size wanted.
    if (!sized)
        wantW = wantH = 32;
    if (!group || size < 6 || Le16(group) != 0 || Le16(group + 2) != (cursor ? 2 : 1))
        return false;
    WORD count = Le16(group + 4);
    // Six header bytes plus 14 per entry must fit, so two entries need 34 bytes; the loop below
    // relies on this for its reads.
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
            // A cursor entry's height counts the colour image and the mask together, so 64 means a
            // cursor 32 high.
            h = Le16(e + 2) / 2;
            bits = Le16(e + 6);
        } else {
            // Icon sizes are stored in one byte, where 0 means 256.
            w = e[0] ? e[0] : 256;
            h = e[1] ? e[1] : 256;
            bits = Le16(e + 6);
        }
        // The exact-size bonus of 2^40 outweighs any area term. Without a wanted size, a 32 x 32
        // entry beats 256 x 256, whose area adds only 4,194,304.
        long long score = (w == wantW && h == wantH ? (1LL << 40) : 0) + bits;
        if (sized)
            score -= (long long)(std::abs(w - wantW) + std::abs(h - wantH)) * 1024;
        else
            score += (long long)w * h * 64;
        // Sized scores can be below -1, so the found flag, not bestScore, admits the first entry.
        // On a tie the earlier entry stays.
        if (!found || score > bestScore) {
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

// A new icon or cursor object of the group's image closest to wantW x wantH.
HICON LoadGroupImageSized(bool cursor, LPCSTR name, int wantW, int wantH)
{
    DWORD groupSize = 0;
    const BYTE* group = ResourceBytes(cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, name, &groupSize);
    if (!group)
        return nullptr;
    WORD imageId = 0;
    int width = 0, height = 0;
    WORD bitCount = 0;
    if (!PickGroupEntry(group, groupSize, cursor, wantW, wantH, imageId, width, height, bitCount)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    DWORD imageSize = 0;
    const BYTE* image = ResourceBytes(cursor ? RT_CURSOR : RT_ICON, MAKEINTRESOURCE(imageId), &imageSize);
    if (!image)
        return nullptr;
    DWORD hotX = 0, hotY = 0;
    if (cursor) {
        if (imageSize < 4) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // A cursor image starts with its hotspot, two words that must be skipped before the bitmap
        // data.
        hotX = Le16(image);
        hotY = Le16(image + 2);
        image += 4;
        imageSize -= 4;
    }
    HICON icon = winui::IconFromResourceImage(image, imageSize, !cursor, hotX, hotY);
    if (!icon) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    icon->bitCount = bitCount;
    // The object keeps a pointer into the resource bytes, not a copy; for a cursor it points past
    // the hotspot.
    icon->resourceImage = image;
    icon->resourceImageSize = imageSize;
    return icon;
}

// The shared object of a group (LoadIcon, LoadCursor).
HICON LoadGroupImage(bool cursor, LPCSTR name)
{
    static std::mutex lock;
    static std::map<std::string, HICON> shared[2];
    std::string key = NameKey(name);
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = shared[cursor].find(key);
        if (it != shared[cursor].end())
            return it->second;
    }
    // Loading runs without the lock, so two threads may build the same icon; the slot is checked
    // again below.
    HICON icon = LoadGroupImageSized(cursor, name, 0, 0);
    if (!icon)
        return nullptr;
    icon->shared = true;
    std::lock_guard<std::mutex> guard(lock);
    HICON& slot = shared[cursor][key];
    if (!slot)
        slot = icon;
    else {
        // DestroyIcon ignores shared objects, so the flag must be cleared for the losing duplicate
        // to be freed.
        icon->shared = false;
        DestroyIcon(icon); // another thread loaded it first
    }
    return slot;
}

HICON LoadIconOrCursor(HINSTANCE instance, LPCSTR name, bool cursor)
{
    if (!name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // With a null instance the system object wins over a resource of the same id; otherwise the
    // resource wins and the system object is the fallback.
    if (!instance) {
        if (HICON standard = StandardObject(cursor, name))
            return standard;
    }
    if (HICON loaded = LoadGroupImage(cursor, name))
        return loaded;
    // The resource error is kept and set again, so the caller sees why the load failed whatever
    // the fallback did in between.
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
        // Only a null name needs an error here; a failed lookup has already set its own.
        if (!name)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HBITMAP b = winui::BitmapFromPackedDib(data, size);
    if (!b)
        SetLastError(ERROR_INVALID_DATA);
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

namespace winui {

// The outputs are written only on success, and the data pointer refers to the resource itself, so
// the caller must not free it.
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
    auto* o = GdiCast<HICON__>(icon);
    if (!o)
        return false;
    // Resetting first clears values left from an earlier call; on false, out is untouched.
    out = IconInfo{};
    out.cursor = !o->isIcon;
    out.standard = o->standardId != 0;
    out.standardId = o->standardId;
    out.width = o->color.width();
    out.height = o->color.height();
    out.bitCount = o->bitCount;
    out.hotspot = POINT{(LONG)o->xHotspot, (LONG)o->yHotspot};
    out.image = o->resourceImage;
    out.imageSize = o->resourceImageSize;
    return true;
}

// The caller owns the result and frees it with DestroyIcon, as it never enters the shared table.
// There is no fallback to standard objects.
HICON LoadGroupIconSized(LPCSTR name, bool cursor, int width, int height)
{
    if (!name) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return LoadGroupImageSized(cursor, name, width, height);
}

} // namespace winui
