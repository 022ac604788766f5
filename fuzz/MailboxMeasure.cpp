// Any bytes as a mail store found by the carving scan: the mailbox measures,
// the store header length and the store detections read them through an
// entry reader. Nothing may fault or hang; a mailbox's length never passes
// the data that can be read.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/Oe4MailboxReader.h"

#include <cstdint>
#include <cstdlib>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Sectors past the input are unreadable, as past the end of a disk.
class CMediumVolume : public CInputVolume {
public:
    CMediumVolume(const uint8_t* data, size_t size) : CInputVolume(data, size)
    {
        m_sectorSize = 512;
        m_clusterSize = 512;
        m_sectorsPerCluster = 1;
        m_totalSectors = m_deviceSectors = m_clusterCount = (size + 511) / 512;
    }
    int ReadRaw(BYTE* buffer, ULONGLONG s, int n) override
    {
        if (s + (ULONGLONG)n > m_totalSectors) {
            m_status = VOLUME_FAILED;
            return 0;
        }
        return CInputVolume::ReadRaw(buffer, s, n);
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CMediumVolume volume(data, size);
    const ULONGLONG readable = volume.m_totalSectors * 512;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(readable, 0, 0))
        return 0;
    int status = 0;
    CEudoraMailboxReader eudora;
    Check(eudora.MeasureMailbox(&reader, &status, nullptr) <= readable && status == 1);
    CNetscapeMailboxReader netscape;
    Check(netscape.MeasureMailbox(&reader, &status) <= readable && status == 1);
    COe4MailboxReader oe4;
    Check(oe4.MeasureLength(&reader) <= readable);
    int complete = 0;
    DWORD dbx = ReadDbxFileLength(&reader, &complete);
    Check(dbx <= 0xFFFFFF && (complete || dbx == 0));
    int kind = -1;
    if (DetectMailFileKind(reader, kind))
        Check(kind >= 1 && kind <= 12);
    int type = DetectMailStoreType(&reader, 0);
    Check(type == -1 || (type >= 2 && type <= 9));
    return 0;
}
