// The remote link's frame receiver and reply parsers over an input taken as
// everything an agent sends: the input is the peer's side of a stream pair,
// and the queries, the remote open (geometry and source kind) and sector reads
// run against it. Also the discovery answer parser over the input.
#include "core/RemoteFrame.h"
#include "engine/RecoveryEngine.h"

#include <arpa/inet.h>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What fits the pair's buffer without a reader on the other side.
    if (size > 65536)
        return 0;
    BYTE type = 0;
    BYTE record[56];
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ParseDiscoveryAnswer(data, (int)size, &from, type, record);
    ParseDiscoveryAnswer(data, (int)size, nullptr, type, record);

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(pair[1], data + written, size - written);
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    shutdown(pair[1], SHUT_WR);
    SetRemoteLinkTimeout(100);
    {
        CRecoveryEngine engine;
        if (engine.Initialize()) {
            engine.AttachLinkSocket((SOCKET)pair[0]);
            // The order of a remote fsprobe run: open, reads; then the queries.
            CDiskVolume* v = engine.GetVolume();
            v->ResetSourceState(FALSE);
            if (v->OpenSource("E:\\", SOURCE_REMOTE)) {
                v->LoadAllocationTables();
                std::vector<BYTE> buffer(64 * 4096);
                v->ReadSectors(buffer.data(), 0, 64);
            }
            engine.GetRemoteDriveType("E:\\");
            engine.CountRemotePhysicalDisks();
            char name[32], fs[8];
            DWORD serial, component, flags;
            engine.GetRemoteVolumeInformation("E:\\", name, sizeof name, &serial, &component, &flags, fs, sizeof fs);
            v->ResetSourceState(FALSE);
            v->m_wholeDrive = 0;
            v->OpenSource("\\\\.\\PHYSICALDRIVE0", SOURCE_REMOTE);
            v->Close();
            engine.DisconnectRemote();
        } else {
            close(pair[0]);
        }
    }
    close(pair[1]);
    SetRemoteLinkTimeout(60000);
    return 0;
}
