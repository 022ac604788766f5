// Thumbnails of the list view: the thumbnail image list with its type
// images, the picture and movie tests, and the items' images in the
// thumbnail mode. One thread draws the thumbnails; its results reach this
// (the user-interface) thread through a posted message, and only this
// thread writes the records' thumbnail fields and the cache.
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/afx/ui/GdiObject.h"
#include "resources/resource.h"
#include "wizard/ThumbBitmapArray.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// TakeThumbnails moves a record from kNotMade to kMade or kFailed. A made one falls back to
// kNotMade when its slot is lost, while kFailed is kept by both GetThumbnailImage and
// ResetThumbnailJobs, so a damaged picture isn't tried again on every draw.
enum ThumbState : LONG { kNotMade = -1, kFailed = -2, kMade = -3 };

// Type images in their image-list positions 0 to 16.
const UINT kTypeImages[] = {IDB_THUMB_BMP, IDB_THUMB_JPEG, IDB_THUMB_TIFF, IDB_THUMB_RAW,  IDB_THUMB_PNG,   IDB_THUMB_PSD,
                            IDB_THUMB_WMF, IDB_THUMB_GIF,  IDB_THUMB_PCX,  IDB_THUMB_AVI,  IDB_THUMB_MOV,   IDB_THUMB_MPEG,
                            IDB_THUMB_MIDI, IDB_THUMB_MP3, IDB_THUMB_WAV,  IDB_THUMB_FOLDER, IDB_THUMB_OTHER};
// Both are indexes into kTypeImages, which CreateThumbnailList adds in order. A type image
// inserted before them shifts these two and the numbers in kTypeByName.
const int kFolderImage = 15;
const int kOtherImage = 16;

const char* const kPictureNames[] = {".jpg", ".bmp", ".tif", ".jpeg", ".tiff", ".jpe", ".raw", ".crw", ".mrw",
                                     ".nef", ".raf", ".orf", ".png", ".psd", ".pcx", ".wmf", ".thm", ".gif"};
const char* const kMovieNames[] = {".avi", ".mov", ".mpg", ".mpeg"};
const char* const kExcludedNames[] = {".lnk", ".htm", ".txt"};

// The type image of a lower-cased long name: first match in this order.
const struct {
    const char* text;
    int image;
} kTypeByName[] = {
    {".bmp", 0},  {".jpg", 1},  {".jpeg", 1}, {".jpe", 1},  {".tif", 2},  {".tiff", 2}, {".raw", 3},
    {".crw", 3},  {".mrw", 3},  {".nef", 3},  {".raf", 3},  {".thm", 3},  {".orf", 3},  {".png", 4},
    {".psd", 5},  {".wmf", 6},  {".gif", 7},  {".pcx", 8},  {".avi", 9},  {".mov", 10}, {".mpg", 11},
    {".mpeg", 11}, {".mid", 12}, {".mp3", 13}, {".wav", 14},
};

// The first pair is set when the list is created, the second by SetViewImageLists, which
// SetViewMode calls last. kIconSpacingY also serves as the item height in IsItemVisible.
const int kIconSpacingX = 140, kIconSpacingY = 163;
const int kModeSpacingX = 125, kModeSpacingY = 148;

std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    // The cast keeps characters above 127 from reaching tolower as negative values, for which it
    // is undefined.
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

// Texts are found anywhere in the name, not just at its end: "photo.jpgx" counts as ".jpg". The
// name must already be in lower case.
template <size_t N>
bool NameMatches(const std::string& name, const char* const (&texts)[N])
{
    bool found = false;
    for (const char* t : texts)
        found = found || name.find(t) != std::string::npos;
    if (!found)
        return false;
    // An excluded text wins wherever it stands, so "a.jpg.txt" is no picture.
    for (const char* t : kExcludedNames)
        if (name.find(t) != std::string::npos)
            return false;
    return true;
}

// The registry's type index of the record's first sector, or -1.
int DetectFirstSector(const CFileRecord* record)
{
    CCorvessaDoc* doc = GetDocument();
    CDiskVolume* volume = doc ? doc->m_volume : nullptr;
    // A location of 0 means there is nothing to read. The size limit keeps the one sector well
    // inside the buffer below, whose remainder stays zero.
    if (!volume || !record->m_location || volume->m_sectorSize == 0 || volume->m_sectorSize > 4096)
        return -1;
    std::vector<BYTE> sector(65536, 0);
    const ULONGLONG first = volume->ClusterToSector((DWORD)record->m_location);
    if (volume->ReadSectors(sector.data(), first, 1) != 1)
        return -1;
    ULONGLONG size = 0;
    char name[1024] = {0};
    return doc->GetFileTypes().DetectFileType(*doc, nullptr, first, sector.data(), size, 0, name, sizeof name);
}

// The tests run from cheap to costly: long name, 8.3 name, then the first sector on the disk. The
// long name counts only for a record with a location.
template <size_t N>
bool IsKindRecord(const CFileRecord* record, const char* const (&names)[N], std::initializer_list<int> types)
{
    if (!record || record->IsDirectory())
        return false;
    if (record->m_location && NameMatches(Lower(record->GetName()), names))
        return true;
    // An exclusion in the long name does not end the search: "link.lnk.gif" fails above, yet its
    // 8.3 name "LINK~1.GIF" makes it a picture.
    const std::string shortName = Lower(record->m_shortName);
    if (NameMatches(shortName, names))
        return true;
    // Only an 8.3 name without any dot is worth a disk read; "PAGE~1.HTM" is turned down here.
    if (shortName.find('.') != std::string::npos || !GetDocument())
        return false;
    const int type = DetectFirstSector(record);
    for (int t : types)
        if (type == t)
            return true;
    return false;
}

} // namespace

bool IsPictureRecord(const CFileRecord* record)
{
    // The numbers are registry types as DetectFirstSector returns them, not positions in
    // kTypeImages.
    return IsKindRecord(record, kPictureNames, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 24});
}

bool IsMovieRecord(const CFileRecord* record)
{
    return IsKindRecord(record, kMovieNames, {14, 15, 16});
}

// Fills the image list and the bitmap cache to the same count, kSlots, with the type images first
// in the list. The cache starts with empty elements, so no record owns a slot yet.
void CCorvessaView::CreateThumbnailList()
{
    ThumbBitmaps().RemoveAllBitmaps();
    m_thumbnails.DeleteImageList();
    m_thumbnails.Create(kThumbSize, kThumbSize, ILC_COLOR24, CThumbBitmapArray::kSlots, 0);
    // The image list copies the pixels, so each bitmap may go at the end of its turn.
    for (UINT id : kTypeImages) {
        CBitmap bitmap;
        bitmap.LoadBitmap(id);
        m_thumbnails.Add(&bitmap, (CBitmap*)nullptr);
    }
    CBitmap placeholder;
    placeholder.LoadBitmap(IDB_THUMB_JPEG);
    // ImageList_Replace can only overwrite a position that exists, so the thumbnail positions are
    // filled beforehand.
    for (int i = kFirstThumbPosition; i < CThumbBitmapArray::kSlots; ++i)
        m_thumbnails.Add(&placeholder, (CBitmap*)nullptr);
    for (int i = 0; i < CThumbBitmapArray::kSlots; ++i)
        ThumbBitmaps().Add(CThumbElement{});
    m_thumbListMade = 1;
    // GetThumbnailImage posts jobs only once m_thumbListMade is set, and by then the worker has
    // its window and size from here.
    m_thumbWorker.SetTarget(m_hWnd, WM_THUMBNAILS_READY, GetDoc(), kThumbSize, kThumbSize);
    if (m_viewMode == VIEW_MODE_THUMBNAILS) {
        GetListCtrl().SetImageList(&m_smallIcons, LVSIL_SMALL);
        GetListCtrl().SetImageList(&m_thumbnails, LVSIL_NORMAL);
        GetListCtrl().SetIconSpacing(kIconSpacingX, kIconSpacingY);
    }
}

void CCorvessaView::SetViewImageLists()
{
    CListCtrl& list = GetListCtrl();
    if (m_viewMode == VIEW_MODE_THUMBNAILS) {
        list.SetImageList(&m_smallIcons, LVSIL_SMALL);
        list.SetImageList(&m_thumbnails, LVSIL_NORMAL);
        list.SetIconSpacing(kModeSpacingX, kModeSpacingY);
        return;
    }
    // The shell's system lists are never attached (own icons always).
    list.SetImageList(&m_smallIcons, LVSIL_SMALL);
    list.SetImageList(&m_largeIcons, LVSIL_NORMAL);
}

void CCorvessaView::SetViewMode(UINT mode)
{
    if (mode != VIEW_MODE_DETAILS && mode != VIEW_MODE_THUMBNAILS)
        return;
    m_viewMode = mode;
    // Made at the first switch and kept, so going back and forth between the modes does not empty
    // the cache.
    if (mode == VIEW_MODE_THUMBNAILS && !m_thumbListMade)
        CreateThumbnailList();
    ModifyStyle(LVS_TYPEMASK, mode == VIEW_MODE_THUMBNAILS ? LVS_ICON : LVS_REPORT);
    // The list lays itself out again (the header shows in the report mode only).
    RECT client{};
    GetClientRect(&client);
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    // Must follow CreateThumbnailList, as it replaces the 140 x 163 spacing set there with 125 x
    // 148.
    SetViewImageLists();
    Invalidate();
}

void CCorvessaView::OnViewDetails()
{
    SetViewMode(VIEW_MODE_DETAILS);
}

void CCorvessaView::OnViewThumbnails()
{
    SetViewMode(VIEW_MODE_THUMBNAILS);
}

bool CCorvessaView::IsItemVisible(int item)
{
    RECT r{}, client{};
    if (!GetListCtrl().GetItemRect(item, &r, LVIR_BOUNDS))
        return false;
    GetClientRect(&client);
    // Only the vertical position counts, with 163 as the height: an item whose top is at -100 is
    // still visible (63), one at -164 is not (-1).
    return r.top <= client.bottom && r.top + kIconSpacingY >= 0;
}

// Gives the image to draw now and, where needed, asks the worker for a better one. Until the
// thumbnail arrives the caller gets the type image. It returns 0, with image untouched, only for a
// null record.
int CCorvessaView::GetThumbnailImage(CFileRecord* record, int item, int& image)
{
    if (!record)
        return 0;
    if (record->IsDirectory()) {
        image = kFolderImage;
        return 1;
    }
    if (!IsPictureRecord(record) && !IsMovieRecord(record)) {
        image = kOtherImage;
        return 1;
    }
    bool startJob = true;
    if (record->m_thumbState != kNotMade || record->m_thumbPending) {
        CThumbElement* element = ThumbBitmaps().GetAt(record->m_thumbSlot);
        // No second job for a failed or waiting record. A made one whose slot was emptied also
        // stays on its type image until ResetThumbnailJobs sets it back to kNotMade.
        if (record->m_thumbState == kFailed || (record->m_thumbPending && record->m_thumbState == kNotMade) ||
            !element || !element->bitmap) {
            startJob = false;
        } else if (element->owner == record) {
            // The position is written again at each draw, since another item may have used it in
            // between.
            const int position = ThumbPositionOf(record->m_thumbSlot);
            // The list keeps a copy of the pixels.
            ImageList_Replace(m_thumbnails.m_hImageList, position, element->bitmap, nullptr);
            image = position;
            return 1;
        } else {
            // Its slot was taken by another item: made again.
            record->m_thumbState = kNotMade;
            // With items 5 and 116 both on slot 22, the result for 116 takes the slot; the next
            // draw of 5 finds the other owner, comes here and posts a new job.
            record->m_thumbSlot = -1;
            record->m_thumbPending = 0;
        }
    }
    if (startJob && m_thumbListMade) {
        CThumbnailWorker::Job job;
        // This file only compares the pointer when the job or result comes back and never follows
        // it, so the record may have left the list by then.
        job.record = record;
        job.copy = *record;
        job.item = item;
        job.generation = m_thumbGeneration;
        // Passed without std::move, because the job is needed again if the queue is full.
        bool queued = m_thumbWorker.Post(job);
        if (!queued) {
            // Full: jobs of items scrolled away give way to this one.
            for (CThumbnailWorker::Job& waiting : m_thumbWorker.TakeQueued()) {
                // Visible items go back into the queue. The others lose their pending mark, or
                // they would count as waiting for good and never be posted again. Jobs of an older
                // generation are dropped, their records having been cleared by ResetThumbnailJobs.
                CFileRecord* owner = GetListItem(waiting.item);
                if (waiting.generation == m_thumbGeneration && owner == waiting.record && IsItemVisible(waiting.item))
                    m_thumbWorker.Post(std::move(waiting));
                else if (waiting.generation == m_thumbGeneration && owner == waiting.record)
                    owner->m_thumbPending = 0;
            }
            queued = m_thumbWorker.Post(job);
        }
        // If the queue is still full the mark stays 0, and the next draw tries again.
        if (queued)
            record->m_thumbPending = 1;
    }
    // The type image by the long name.
    const std::string name = Lower(record->GetName());
    // A picture known only by its 8.3 name or its content gets this image while it waits. With
    // several matches the table's order decides: "a.jpg.bmp" gets image 0.
    image = kOtherImage;
    for (const auto& t : kTypeByName)
        if (name.find(t.text) != std::string::npos) {
            image = t.image;
            break;
        }
    return 1;
}

// The message carries no data: the results wait in the worker, and TakeThumbnails can also be
// called directly.
LRESULT CCorvessaView::OnThumbnailsReady(WPARAM, LPARAM)
{
    TakeThumbnails();
    return 0;
}

void CCorvessaView::TakeThumbnails()
{
    // Each bitmap belongs to this loop, which either deletes it or hands it to the cache.
    for (CThumbnailWorker::Result& result : m_thumbWorker.TakeResults()) {
        if (result.item < 0) {
            if (result.bitmap)
                ::DeleteObject(result.bitmap);
            continue;
        }
        // A refilled or re-sorted list leaves both records alone.
        CFileRecord* current = result.generation == m_thumbGeneration ? GetListItem(result.item) : nullptr;
        // Both the generation and the record at that row must agree, as a row number alone may now
        // mean another file.
        const bool unchanged = current && current == result.record;
        if (result.bitmap) {
            const int slot = ThumbSlotOf(result.item);
            CThumbElement* element = ThumbBitmaps().GetAt(slot);
            if (!element) {
                ::DeleteObject(result.bitmap);
                continue;
            }
            if (element->bitmap)
                ::DeleteObject(element->bitmap);
            element->bitmap = result.bitmap;
            // A late result still takes the slot, but without an owner. No record matches a null
            // owner, so it is never shown, and the slot's former owner is made again when drawn.
            element->owner = unchanged ? current : nullptr;
            if (unchanged) {
                current->m_thumbSlot = slot;
                current->m_thumbState = kMade;
                current->m_thumbPending = 0;
                // The item's rectangle redrawn with erasing.
                RECT r{};
                if (GetListCtrl().GetItemRect(result.item, &r, LVIR_BOUNDS))
                    ::InvalidateRect(m_hWnd, &r, TRUE);
            }
        } else if (unchanged) {
            current->m_thumbState = kFailed;
            current->m_thumbPending = 0;
        }
    }
}

void CCorvessaView::ResetThumbnailJobs()
{
    // Marks results still to come as outdated, so TakeThumbnails will not touch a record for them.
    // The waiting jobs are simply thrown away.
    ++m_thumbGeneration;
    m_thumbWorker.TakeQueued();
    CCorvessaDoc* doc = GetDoc();
    if (!doc || !doc->m_currentList)
        return;
    // Jobs in flight no longer count, and a thumbnail whose slot was emptied
    // (a view before this one) is made again.
    for (int i = 0; i < doc->m_currentList->GetCount(); ++i) {
        CFileRecord* record = doc->m_currentList->GetAt(i);
        if (!record)
            continue;
        // A thumbnail still in its slot under this record is kept, so a re-sort need not make it
        // again.
        if (record->m_thumbState == kMade) {
            const CThumbElement* element = ThumbBitmaps().GetAt(record->m_thumbSlot);
            if (element && element->bitmap && element->owner == record)
                continue;
            record->m_thumbState = kNotMade;
            record->m_thumbSlot = -1;
        }
        if (record->m_thumbState == kNotMade)
            record->m_thumbPending = 0;
    }
}

void CCorvessaView::StopThumbnails()
{
    m_thumbWorker.Stop();
}
