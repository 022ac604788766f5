/*
 * Probes physical drives 0 to 31 and lists those that have a name in the identity table or can be
 * opened. Init sets up columns and icons before Fill runs, because AddRow takes each row's image
 * from the attached icons. Entries and rows are tied by index: AddRow stores the entry's position
 * as item data, and GetSelectedDevice follows it back to the device path.
 */
#include "ui/PhysicalDriveListCtrl.h"

#include "core/DriveIdTable.h"
#include "core/MemberDisk.h"
#include "core/TextFormat.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinResources.h"

#include <cstdio>

namespace {

const UINT kNameTitle = 51225;
const UINT kSizeTitle = 51226;
const UINT kUnnamedDisk = 51294; // "ﾊｰﾄﾞﾃﾞｨｽｸ %d"
// Bytes of a sector the identity's count is given in.
const ULONGLONG kIdentitySectorSize = 512;

} // namespace

CPhysicalDriveListCtrl::CPhysicalDriveListCtrl() = default;

CPhysicalDriveListCtrl::~CPhysicalDriveListCtrl()
{
    m_icons.Detach(*this);
}

int CPhysicalDriveListCtrl::Init()
{
    InsertColumn(0, LoadStringText(kNameTitle).c_str(), LVCFMT_LEFT, 245);
    InsertColumn(1, LoadStringText(kSizeTitle).c_str(), LVCFMT_RIGHT, 80);
    m_icons.Attach(*this);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    Fill();
    return 1;
}

void CPhysicalDriveListCtrl::Fill()
{
    m_entries.clear();
    CRecoveryEngine* engine = m_engine;
    if (!engine && GetDocument())
        engine = &GetDocument()->m_engine;
    // One reader serves the whole probe. Without an engine or a reader the list simply stays
    // empty.
    CMemberDisk* reader = engine ? engine->CreateMemberDisk(MEMBER_TYPE_PHYSICAL) : nullptr;
    if (!reader)
        return;
    m_entries.reserve(kMaxEntries);
    const CDriveIdTable* identities = GetDriveIdTable();
    for (int n = 0; n < kDisksProbed; ++n) {
        char device[40];
        snprintf(device, sizeof device, "\\\\.\\PHYSICALDRIVE%d", n);
        BOOL opened = reader->Open(device);
        const DriveIdEntry* identity = identities ? identities->GetEntry(n) : nullptr;
        char name[160];
        bool named = identity && identity->m_filled && identity->m_model[0];
        if (named) {
            // The precisions cap each read at the array's size, so a model or firmware text that
            // fills its field needs no terminator.
            snprintf(name, sizeof name, "%.*s %.*s", (int)sizeof identity->m_model, identity->m_model,
                     (int)sizeof identity->m_firmware, identity->m_firmware);
        } else if (opened) {
            CString unnamed;
            // Numbers shown to the user start at 1, so PHYSICALDRIVE0 without an identity is named
            // with 1.
            unnamed.Format(LoadStringText(kUnnamedDisk).c_str(), n + 1);
            snprintf(name, sizeof name, "%s", (const char*)unnamed);
        } else {
            continue;
        }
        // A disk that is identified but does not open is shown with the
        // size it reported about itself.
        ULONGLONG size = opened ? reader->GetTotalSectors() * reader->GetSectorSize()
                                : (identity ? identity->m_sectorCount * kIdentitySectorSize : 0);
        int added = AddRow(device, name, DRIVE_FIXED, size);
        // Closed before the next pass opens another device with the same reader, and also before
        // the loop is left early.
        if (opened)
            reader->Close();
        if (!added)
            break;
    }
    DeleteMemberDisk(reader);
}

int CPhysicalDriveListCtrl::AddRow(const char* device, const char* name, UINT driveType, ULONGLONG size)
{
    // A return of 0 tells Fill to stop. One Fill adds at most 32 entries, well below this limit of
    // 512.
    if ((int)m_entries.size() >= kMaxEntries)
        return 0;
    CPhysicalDriveEntry entry;
    entry.m_device = device;
    entry.m_displayName = name;
    entry.m_driveType = driveType;
    entry.m_size = size;
    m_entries.push_back(std::move(entry));
    int row = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, GetItemCount(), name, 0, 0,
                         m_icons.ImageOf(driveType), (LPARAM)(m_entries.size() - 1));
    // A size of 0 leaves the cell blank instead of showing a zero size.
    if (row >= 0) {
        char text[64] = "";
        if (size)
            FormatSizeText(size, text, sizeof text);
        SetItemText(row, 1, text);
    }
    return 1;
}

const char* CPhysicalDriveListCtrl::GetSelectedDevice() const
{
    if (!GetSafeHwnd())
        return nullptr;
    // Goes by the focus, not the selection, so a focused row counts even when it is not
    // highlighted.
    int row = GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0)
        return nullptr;
    size_t index = (size_t)GetItemData(row);
    // The pointer refers to the entry's own string, so it is good only until the entries change.
    return index < m_entries.size() ? m_entries[index].m_device.c_str() : nullptr;
}
