/*
 * Gathers model, serial, firmware and size of up to 32 disks into one process-wide table.
 * IdentifyDisks chooses the methods by platform; each one opens devices, sends its request and
 * hands the raw answer to one of the two Record methods, which decode it into an entry. A filled
 * entry refuses further records, so the order of the methods decides whose values are kept.
 */
#include "core/DriveIdTable.h"

#include "platform/win32/DiskIdentify.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Owned here: GetDriveIdTable creates it, and FreeDriveIdTable deletes it and resets the pointer,
// so a later call starts with an empty table.
CDriveIdTable* g_table = nullptr;

// Puts the word together from single bytes, so neither the host's byte order nor the alignment of
// the buffer matters.
WORD Word(const BYTE* identify, int index)
{
    return (WORD)(identify[2 * index] | (identify[2 * index + 1] << 8));
}

// Text of words first..last: each word's high byte, then its low byte;
// trailing spaces go, the first character stays.
void WordText(const BYTE* identify, int first, int last, char* out, size_t room)
{
    size_t n = 0;
    // The + 2 keeps a byte for the terminator: with room 50 at most 48 characters are written,
    // enough for the 40 of the model words.
    for (int w = first; w <= last && n + 2 < room; ++w) {
        WORD v = Word(identify, w);
        out[n++] = (char)(v >> 8);
        out[n++] = (char)(v & 0xFF);
    }
    out[n] = 0;
    // strlen stops at the first zero byte, so a zero inside the words ends the text there.
    size_t length = std::strlen(out);
    while (length > 1 && out[length - 1] == ' ')
        out[--length] = 0;
}

void CopyCut(char* out, size_t room, const char* text)
{
    std::snprintf(out, room, "%s", text);
}

// The NUL-terminated text at offset in the answer (cut at its end); empty
// for offset 0 or one outside the answer.
std::string AnswerText(const BYTE* answer, DWORD size, DWORD offset)
{
    if (offset == 0 || offset >= size)
        return std::string();
    // The bound is tested before p[n] is read, so a text without a terminator ends with the
    // answer.
    const BYTE* p = answer + offset;
    size_t n = 0;
    while (offset + n < size && p[n])
        ++n;
    return std::string((const char*)p, n);
}

// Characters other than 0-9 and a-f count as 0 instead of failing.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Four characters at a time: digits 3 and 4 give one byte, then 1 and 2.
std::string DecodeSerial(const std::string& text)
{
    std::string out;
    // Positions past the end read as '0', so the length need not be a multiple of four.
    auto at = [&](size_t i) { return i < text.size() ? text[i] : '0'; };
    // "3031" gives "31" first, which is '1', then "30", which is '0': the result is "10".
    for (size_t g = 0; g < text.size(); g += 4)
        for (size_t pair : {g + 2, g}) {
            BYTE b = (BYTE)(HexValue(at(pair)) << 4 | HexValue(at(pair + 1)));
            // Zero bytes, such as those from padding, are dropped; the caller copies the result as
            // a C string, which would end at the first one.
            if (b > 0)
                out += (char)b;
        }
    return out;
}

// Sharing read and write lets a disk that others have open be opened too. The caller checks for
// INVALID_HANDLE_VALUE and closes the handle.
HANDLE OpenDrive(const char* format, int number, DWORD access)
{
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    return CreateFile(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The identify input block: IDENTIFY for one drive.
void IdentifyInput(BYTE* block, BYTE command, BYTE driveNumber, BYTE driveHead)
{
    SENDCMDINPARAMS in = {};
    in.cBufferSize = IDENTIFY_BUFFER_SIZE;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    in.irDriveRegs.bDriveHeadReg = driveHead;
    in.irDriveRegs.bCommandReg = command;
    in.bDriveNumber = driveNumber;
    std::memcpy(block, &in, SENDCMDINPARAMS_SIZE);
}

// Scanning only reads: the drives are opened for reading, never for writing.
void SmartMethod(CDriveIdTable& table)
{
    for (int position = 0; position < CDriveIdTable::ENTRIES; ++position) {
        HANDLE drive = OpenDrive("\\\\.\\PhysicalDrive%d", position, GENERIC_READ);
        if (drive == INVALID_HANDLE_VALUE)
            continue;
        BYTE version[sizeof(GETVERSIONINPARAMS)] = {};
        DWORD returned = 0;
        if (DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, version, sizeof version, &returned, nullptr)) {
            // A zero map means no device was reported, and the identify request is not sent.
            BYTE map = version[offsetof(GETVERSIONINPARAMS, bIDEDeviceMap)];
            if (map != 0) {
                // Bits 4 to 7 of the map mark packet (ATAPI) devices, which need their own
                // identify command. Position 1 tests bit 5; from position 4 on the bit would lie
                // outside the byte, so ID_CMD is used.
                bool packet = position + 4 < 8 && (map & (1u << (position + 4)));
                BYTE in[SENDCMDINPARAMS_SIZE];
                // 0xA0 and 0xB0 differ in the ATA device select bit: even positions ask for the
                // first drive of a channel, odd ones for the second.
                IdentifyInput(in, packet ? ATAPI_ID_CMD : ID_CMD, (BYTE)position, (position & 1) ? 0xB0 : 0xA0);
                BYTE out[SENDCMDOUTPARAMS_SIZE + IDENTIFY_BUFFER_SIZE] = {};
                if (DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, in, sizeof in, out, sizeof out, &returned, nullptr))
                    table.RecordFromIdentify(position, out + SENDCMDOUTPARAMS_SIZE);
            }
        }
        CloseHandle(drive);
    }
}

void StorageQueryMethod(CDriveIdTable& table)
{
    const DWORD answerSize = 10000;
    std::unique_ptr<BYTE[]> answer(new (std::nothrow) BYTE[answerSize]);
    if (!answer)
        return;
    for (int position = 0; position < CDriveIdTable::ENTRIES; ++position) {
        // Disks the SMART method has recorded are not opened again.
        if (table.m_entries[position].m_filled)
            continue;
        // Access 0 is enough for a property query and needs no right to read the disk.
        HANDLE drive = OpenDrive("\\\\.\\PhysicalDrive%d", position, 0);
        if (drive == INVALID_HANDLE_VALUE)
            continue;
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        // The buffer is shared by all positions; clearing it keeps one disk's texts out of the
        // next disk's answer.
        std::memset(answer.get(), 0, answerSize);
        DWORD returned = 0;
        if (DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.get(), answerSize,
                            &returned, nullptr))
            table.RecordFromStorageDescriptor(position, answer.get(), returned < answerSize ? returned : answerSize);
        CloseHandle(drive);
    }
}

// Sixteen controllers with two drives each cover the 32 entries: drive 1 of controller 3 is
// position 7.
void ScsiMethod(CDriveIdTable& table)
{
    const DWORD srbSize = sizeof(SRB_IO_CONTROL);
    for (int controller = 0; controller < 16; ++controller) {
        HANDLE port = OpenDrive("\\\\.\\Scsi%d:", controller, GENERIC_READ);
        if (port == INVALID_HANDLE_VALUE)
            continue;
        for (int drive = 0; drive < 2; ++drive) {
            // The request is the SRB header followed directly by the identify input block; the
            // answer has the same header, then the output parameters and the words.
            BYTE request[srbSize + SENDCMDINPARAMS_SIZE] = {};
            SRB_IO_CONTROL srb = {};
            srb.HeaderLength = srbSize;
            std::memcpy(srb.Signature, "SCSIDISK", 8);
            srb.Timeout = 10000;
            srb.ControlCode = IOCTL_SCSI_MINIPORT_IDENTIFY;
            // Counts what follows the header in the answer buffer, not the header itself.
            srb.Length = SENDCMDOUTPARAMS_SIZE + IDENTIFY_BUFFER_SIZE + 1;
            std::memcpy(request, &srb, srbSize);
            IdentifyInput(request + srbSize, ID_CMD, (BYTE)drive, drive ? 0xB0 : 0xA0);
            BYTE out[srbSize + SENDCMDOUTPARAMS_SIZE + IDENTIFY_BUFFER_SIZE + 1] = {};
            DWORD returned = 0;
            if (!DeviceIoControl(port, IOCTL_SCSI_MINIPORT, request, sizeof request, out, sizeof out, &returned,
                                 nullptr))
                continue;
            const BYTE* identify = out + srbSize + SENDCMDOUTPARAMS_SIZE;
            if (identify[2 * 27 + 1] != 0) // first model character: high byte of word 27
                table.RecordFromIdentify(controller * 2 + drive, identify);
        }
        CloseHandle(port);
    }
}

// The identify driver of Windows 95/98/Me: 4 controller bytes, 8 disk
// bytes, then 8 x 256 words. True when a disk was recorded.
bool Win9xMethod(CDriveIdTable& table)
{
    HANDLE driver = CreateFile("\\\\.\\DUZAZ.VXD", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (driver == INVALID_HANDLE_VALUE)
        return false;
    const DWORD resultSize = 4 + 8 + 8 * IDENTIFY_BUFFER_SIZE;
    std::unique_ptr<BYTE[]> result(new (std::nothrow) BYTE[resultSize]());
    bool recorded = false;
    DWORD returned = 0;
    // Disk 5 is taken when its own byte 9 and byte 2 of its controller are set; its words start at
    // 12 + 5 blocks. The |= still calls the record method after a first success, so the remaining
    // disks are recorded too.
    if (result && DeviceIoControl(driver, 1, nullptr, 0, result.get(), 4, &returned, nullptr))
        for (int position = 0; position < 8; ++position)
            if (result[4 + position] && result[position / 2])
                recorded |= table.RecordFromIdentify(position, result.get() + 12 + position * IDENTIFY_BUFFER_SIZE);
    CloseHandle(driver);
    return recorded;
}

} // namespace

// All zero is the empty state: empty texts, no sector count and m_filled 0.
CDriveIdTable::CDriveIdTable()
{
    std::memset(m_entries, 0, sizeof m_entries);
}

// Fills the table that GetDriveIdTable returns, whichever object it is called on.
void CDriveIdTable::Identify()
{
    IdentifyDisks();
}

const DriveIdEntry* CDriveIdTable::GetEntry(int position) const
{
    return position >= 0 && position < ENTRIES ? &m_entries[position] : nullptr;
}

DriveIdEntry* CDriveIdTable::GetEntry(int position)
{
    return position >= 0 && position < ENTRIES ? &m_entries[position] : nullptr;
}

bool CDriveIdTable::RecordFromIdentify(int position, const BYTE* identify)
{
    DriveIdEntry* e = GetEntry(position);
    if (!e || e->m_filled || !identify)
        return false;
    WordText(identify, 27, 46, e->m_model, sizeof e->m_model);
    WordText(identify, 10, 19, e->m_serial, sizeof e->m_serial);
    WordText(identify, 23, 26, e->m_firmware, sizeof e->m_firmware);
    // Bit 10 of word 83 announces 48-bit addressing, whose count is in words 100 to 103, lowest
    // first, hence the loop from the top down. Otherwise words 60 and 61 count: 0x1000 and 2 give
    // 2 * 65536 + 4096 = 135168.
    if (Word(identify, 83) & (1u << 10)) {
        e->m_sectorCount = 0;
        for (int w = 103; w >= 100; --w)
            e->m_sectorCount = e->m_sectorCount << 16 | Word(identify, w);
    } else {
        e->m_sectorCount = (ULONGLONG)Word(identify, 61) * 65536 + Word(identify, 60);
    }
    e->m_filled = 1;
    return true;
}

bool CDriveIdTable::RecordFromStorageDescriptor(int position, const BYTE* descriptor, DWORD size)
{
    DriveIdEntry* e = GetEntry(position);
    const DWORD header = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
    if (!e || e->m_filled || !descriptor || size < header)
        return false;
    // Copied into a local struct because the answer is a plain byte buffer with no promised
    // alignment; only the fixed part is needed.
    STORAGE_DEVICE_DESCRIPTOR d;
    std::memcpy(&d, descriptor, header);
    std::string vendor = AnswerText(descriptor, size, d.VendorIdOffset);
    std::string product = AnswerText(descriptor, size, d.ProductIdOffset);
    // A vendor in brackets goes behind the product without its opening bracket: "(Standard disk
    // drives)" and "Disk" become "DiskStandard disk drives)".
    std::string model = !vendor.empty() && vendor[0] == '(' ? product + vendor.substr(1) : vendor + product;
    CopyCut(e->m_model, sizeof e->m_model, model.c_str());
    CopyCut(e->m_serial, sizeof e->m_serial, DecodeSerial(AnswerText(descriptor, size, d.SerialNumberOffset)).c_str());
    CopyCut(e->m_firmware, sizeof e->m_firmware, AnswerText(descriptor, size, d.ProductRevisionOffset).c_str());
    // The descriptor holds no disk size, so the count stays at "not reported" until
    // SetDriveIdSectorCount supplies one.
    e->m_sectorCount = 0;
    e->m_filled = 1;
    return true;
}

bool CDriveIdTable::FormatTitle(int position, char* out, size_t room) const
{
    const DriveIdEntry* e = GetEntry(position);
    // Cleared before the checks, so a refused call still leaves a valid empty text; with room 0
    // nothing is written.
    if (room)
        out[0] = 0;
    if (!e || !e->m_filled || !room)
        return false;
    std::snprintf(out, room, "%s %s", e->m_model, e->m_firmware);
    return true;
}

CDriveIdTable* GetDriveIdTable()
{
    if (!g_table)
        g_table = new (std::nothrow) CDriveIdTable();
    return g_table;
}

// Entry pointers obtained from the table are invalid after this.
void FreeDriveIdTable()
{
    delete g_table;
    g_table = nullptr;
}

void IdentifyDisks()
{
    CDriveIdTable* table = GetDriveIdTable();
    if (!table)
        return;
    OSVERSIONINFO version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // SMART comes first because its IDENTIFY words carry a sector count, which the storage
        // query cannot give; the later methods only fill entries still empty.
        SmartMethod(*table);
        StorageQueryMethod(*table);
        ScsiMethod(*table);
        return;
    }
    for (int run = 0; run < 10; ++run)
        if (Win9xMethod(*table))
            break;
}
