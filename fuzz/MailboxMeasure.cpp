// Any bytes as a mail store found by the carving scan: the mailbox measures,
// the message walks and reads of the mailbox readers, the store header
// length and the store detections read them through an entry reader.
// Nothing may fault or hang; a mailbox's length never passes the data that
// can be read, and message lengths add up to it.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/DbxFileLength.h"
#include "mail/stores/EudoraMailboxReader.h"
#include "mail/stores/MailStoreDetect.h"
#include "mail/stores/NetscapeMailboxReader.h"
#include "mail/stores/Oe4MailboxReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void Check(bool condition, int line)
{
    if (!condition) {
        fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}
#define Check(condition) Check((condition), __LINE__)

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CEndedInputVolume volume(data, size);
    const ULONGLONG readable = volume.m_totalSectors * 512;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(readable, 0, 0))
        return 0;
    int status = 0;
    CEudoraMailboxReader eudora;
    const DWORD eudoraLength = eudora.MeasureMailbox(&reader, &status, nullptr);
    Check(eudoraLength <= readable && status == 1);
    CNetscapeMailboxReader netscape;
    const DWORD netscapeLength = netscape.MeasureMailbox(&reader, &status);
    Check(netscapeLength <= readable && status == 1);
    COe4MailboxReader oe4;
    Check(oe4.MeasureLength(&reader) <= readable);

    // Message by message, each read whole and terminated.
    ULONGLONG sum = 0;
    reader.Seek(0);
    for (DWORD n; (n = eudora.NextMessageLength(&reader, nullptr)) != 0;) {
        Check(reader.GetPosition() == sum + n);
        const char* text = eudora.ReadMessage(&reader, sum, n);
        Check(text && text[n + CMailLineReader::kMessageSlack - 1] == 0);
        sum += n;
        reader.Seek(sum);
    }
    Check(sum == eudoraLength);
    sum = 0;
    for (DWORD n; reader.Seek(sum), (n = netscape.NextMessageLength(&reader)) != 0; sum += n) {
        Check(reader.GetPosition() == sum);
        Check(netscape.ReadMessage(&reader, sum, n) != nullptr);
    }
    Check(sum == netscapeLength);
    for (DWORD size : {16u, 300u, 5000u}) {
        const char* block = oe4.ReadHeaderBlock(&reader, size % 97, size);
        Check(!block || strlen(block) < size);
    }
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
