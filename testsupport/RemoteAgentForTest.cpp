/*
 * Serves disk images to a client over loopback TCP and answers discovery probes over UDP, with
 * faults on demand. Start opens the sockets and a stop pipe, then runs Run on a thread of its own;
 * Run hands a connection to Serve, which logs each request and builds a reply, and Answer frames
 * and sends it, bent by a pending fault. Faults, geometry fields and the log are shared with the
 * test's thread under m_mutex. Stop writes to the pipe, which the waits also watch, and joins the
 * thread before closing anything.
 */
#include "testsupport/RemoteAgentForTest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Little-endian; the vector must already reach past the field, as nothing here grows it. Bits
// above the low 16 are dropped.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = (uint8_t)(x >> (8 * i));
}

void Put64(std::vector<uint8_t>& v, size_t at, uint64_t x)
{
    Put32(v, at, (uint32_t)x);
    Put32(v, at + 4, (uint32_t)(x >> 32));
}

uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before the shift; p[3] << 24 as an int could run into the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool SendAllBytes(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a connection closed by the client into an error return; otherwise
        // SIGPIPE could end the whole test process.
        ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += r;
        n -= (size_t)r;
    }
    return true;
}

// Receives exactly n bytes, waiting at most idleMs between pieces.
bool ReceiveAll(int fd, uint8_t* p, size_t n, int idleMs, int stopFd)
{
    while (n > 0) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int r = ::poll(fds, 2, idleMs);
        // The stop byte is looked at but never read, so the pipe stays readable and the later
        // waits of the thread end at once too.
        if (r <= 0 || (fds[1].revents & POLLIN))
            return false;
        ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= (size_t)got;
    }
    return true;
}

// Gives 0 for a file that cannot be opened, so a read of one or more sectors from such a drive is
// refused as lying past the end.
uint64_t FileSize(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    fseeko(f, 0, SEEK_END);
    uint64_t size = (uint64_t)ftello(f);
    fclose(f);
    return size;
}

} // namespace

RemoteAgentForTest::RemoteAgentForTest() = default;

// Joins the thread, since destroying a std::thread that is still joinable terminates the program.
RemoteAgentForTest::~RemoteAgentForTest()
{
    Stop();
}

// To be called before Start: the server thread walks m_drives without the lock and keeps a pointer
// to one of its elements in m_open.
void RemoteAgentForTest::AddDrive(const ServedDrive& drive)
{
    m_drives.push_back(drive);
}

// Holds one fault for each request type; a second call replaces the first. The fault strikes once,
// after skip replies have gone out unchanged: with skip 2 it is the third reply.
void RemoteAgentForTest::InjectFault(int requestType, AgentFault fault, int skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[requestType] = {fault, skip};
}

void RemoteAgentForTest::SetGeometryField(size_t offset, size_t width, uint64_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // 152 is the length of the geometry reply and 8 the width of value; a field that does not fit
    // is ignored. Accepted fields are written over the next geometry reply and then forgotten.
    if (offset + width <= 152 && width <= 8)
        m_geometryFields.push_back({offset, width, value});
}

AgentFault RemoteAgentForTest::TakeFault(int requestType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_faults.find(requestType);
    if (it == m_faults.end())
        return AgentFault::None;
    if (it->second.skip > 0) {
        // A skipped reply uses up one count and leaves the fault in place.
        --it->second.skip;
        return AgentFault::None;
    }
    AgentFault fault = it->second.fault;
    m_faults.erase(it);
    return fault;
}

std::vector<AgentRequest> RemoteAgentForTest::GetLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void RemoteAgentForTest::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

// Can be called again on a running agent, which is stopped first. requestLimit counts requests and
// probes together; idleMs bounds each wait for the client. False means nothing is left open.
bool RemoteAgentForTest::Start(int requestLimit, int idleMs)
{
    Stop();
    m_requestLimit = requestLimit;
    m_idleMs = idleMs;
    m_requests = 0;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || m_udp < 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is left at 0, so the system picks a free one and getsockname reads it back; tests
    // running side by side do not collide.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(m_listen, (sockaddr*)&a, sizeof a) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, (sockaddr*)&a, &size) != 0) {
        Stop();
        return false;
    }
    m_port = ntohs(a.sin_port);
    // getsockname has put the TCP port into the address, so it is cleared to let UDP get a free
    // port of its own.
    a.sin_port = 0;
    size = sizeof a;
    if (::bind(m_udp, (sockaddr*)&a, sizeof a) != 0 || ::getsockname(m_udp, (sockaddr*)&a, &size) != 0) {
        Stop();
        return false;
    }
    m_discoveryPort = ntohs(a.sin_port);
    // Set before the thread exists; set later, it could overwrite the true that a quickly finished
    // Run stores.
    m_stopped = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void RemoteAgentForTest::Stop()
{
    if (m_stopPipe[1] >= 0) {
        char byte = 1;
        (void)!::write(m_stopPipe[1], &byte, 1);
    }
    // The thread polls these descriptors, so it must be gone before they are closed and their
    // numbers can be reused.
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_listen, &m_udp, &m_stopPipe[0], &m_stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_stopped = true;
}

// Looks every 10 ms whether Run has ended by its limit, by idling or by Stop. A waitMs of 0
// returns false without looking.
bool RemoteAgentForTest::WaitStopped(int waitMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Handles one connection at a time, so a probe that arrives meanwhile waits until Serve returns.
// The loop ends at the request limit, after idleMs without traffic, or on the stop byte.
void RemoteAgentForTest::Run()
{
    for (;;) {
        if (m_requests >= m_requestLimit)
            break;
        pollfd fds[3] = {{m_listen, POLLIN, 0}, {m_udp, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        int r = ::poll(fds, 3, m_idleMs);
        if (r <= 0 || (fds[2].revents & POLLIN))
            break;
        if (fds[1].revents & POLLIN)
            AnswerProbe();
        if (fds[0].revents & POLLIN) {
            int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // False comes back solely when the request limit is reached; a lost or misbehaving
            // client gives true, and the next one can connect.
            bool goOn = Serve(connection);
            ::close(connection);
            // The opened drive belongs to the connection, so the next client has to open one
            // itself.
            CloseImage();
            if (!goOn)
                break;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

void RemoteAgentForTest::CloseImage()
{
    if (m_image)
        fclose(m_image);
    m_image = nullptr;
    m_openSize = 0;
    m_open = nullptr;
}

void RemoteAgentForTest::AnswerProbe()
{
    uint8_t probe[64];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    ssize_t n = ::recvfrom(m_udp, probe, sizeof probe, 0, (sockaddr*)&from, &size);
    // Other datagrams are dropped without being logged or counted.
    if (n != 8 || probe[0] != 1 || probe[1] != 1)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AgentRequest logged;
        logged.type = 1;
        m_log.push_back(logged);
    }
    ++m_requests;
    // An 8-byte header with length 56, then 40 bytes of address and 16 of name, 64 in all.
    // snprintf cuts the name to 15 characters and a zero.
    uint8_t answer[64] = {1, 3, 0, 0, 56, 0, 0, 0};
    snprintf((char*)answer + 8, 40, "%s", "0.0.0.0");
    snprintf((char*)answer + 48, 16, "%s", m_name.c_str());
    ::sendto(m_udp, answer, sizeof answer, 0, (sockaddr*)&from, size);
}

// Tries the full path first, ignoring case, then the drive letter alone: a request for "c:\" finds
// a drive served as "C:". The first match in order of adding wins.
const ServedDrive* RemoteAgentForTest::FindDrive(const std::string& path) const
{
    for (const ServedDrive& d : m_drives)
        if (strcasecmp(d.path.c_str(), path.c_str()) == 0)
            return &d;
    // A root names its drive by the letter.
    if (path.size() >= 2 && path[1] == ':')
        for (const ServedDrive& d : m_drives)
            if (d.path.size() >= 2 && d.path[1] == ':' && toupper((unsigned char)d.path[0]) == toupper((unsigned char)path[0]))
                return &d;
    return nullptr;
}

// Sends one framed reply, changed by the fault pending for this request type. False tells Serve to
// drop the connection.
bool RemoteAgentForTest::Answer(int connection, int request, int type, const std::vector<uint8_t>& payload)
{
    AgentFault fault = TakeFault(request);
    std::vector<uint8_t> body = payload;
    uint8_t marker = 1;
    switch (fault) {
    case AgentFault::OversizedPayload:
        // The length field is written from the grown body, so the frame is consistent but 2,048
        // bytes longer than the request calls for.
        body.resize(payload.size() + 2048, 0xAA);
        break;
    case AgentFault::ReplyType9:
        type = 9;
        body.clear();
        break;
    case AgentFault::ReplyType10:
        type = 10;
        body.clear();
        break;
    case AgentFault::Marker0:
        marker = 0;
        break;
    case AgentFault::Silence:
        // True keeps the connection open, so the client waits for a reply that does not come.
        return true;
    default:
        break;
    }
    // Marker, type, two zero bytes, the body's length at 4 and the body from 8.
    std::vector<uint8_t> frame(8 + body.size());
    frame[0] = marker;
    frame[1] = (uint8_t)type;
    Put32(frame, 4, (uint32_t)body.size());
    if (fault == AgentFault::HugeLength) {
        // Announces 2 GiB but sends a frame of the usual size, its body still zero because the
        // copy comes later.
        Put32(frame, 4, 0x80000000u);
        SendAllBytes(connection, frame.data(), frame.size());
        return false;
    }
    if (!body.empty())
        memcpy(frame.data() + 8, body.data(), body.size());
    // Recorded before sending, so the file holds the whole frame even when a fault below delivers
    // just a part of it.
    if (!m_replyRecord.empty())
        if (FILE* f = fopen(m_replyRecord.c_str(), "ab")) {
            fwrite(frame.data(), 1, frame.size(), f);
            fclose(f);
        }
    if (fault == AgentFault::Trickle) {
        for (size_t i = 0; i < frame.size(); ++i) {
            pollfd stop = {m_stopPipe[0], POLLIN, 0};
            // The wait on the stop pipe doubles as the delay of 100 ms a byte, so a 16-byte frame
            // takes about 1.6 seconds and Stop can still break it off.
            if (::poll(&stop, 1, 100) != 0 || !SendAllBytes(connection, frame.data() + i, 1))
                return false;
        }
        return true;
    }
    if (fault == AgentFault::CloseMidReply) {
        // The header keeps the full length: for a 512-byte body, 264 bytes are sent and 256 are
        // missing.
        SendAllBytes(connection, frame.data(), 8 + body.size() / 2);
        return false;
    }
    return SendAllBytes(connection, frame.data(), frame.size());
}

bool RemoteAgentForTest::Serve(int connection)
{
    std::vector<uint8_t> payload;
    for (;;) {
        if (m_requests >= m_requestLimit)
            return false;
        uint8_t header[8];
        if (!ReceiveAll(connection, header, 8, m_idleMs, m_stopPipe[0]))
            return true;
        uint32_t length = Get32(header + 4);
        // A wrong marker or a payload above 1 MiB ends the connection before memory is taken for
        // it.
        if (header[0] != 1 || length > (1u << 20))
            return true;
        payload.assign(length, 0);
        if (length && !ReceiveAll(connection, payload.data(), length, m_idleMs, m_stopPipe[0]))
            return true;
        ++m_requests;
        AgentRequest logged;
        logged.type = header[1];
        logged.length = length;
        // Requests of type 13 carry two numbers, the first sector and the count; other payloads
        // are taken as text up to the first zero byte.
        if (header[1] == 13 && length >= 8) {
            logged.first = Get32(payload.data());
            logged.count = Get32(payload.data() + 4);
        } else if (length > 0) {
            logged.text.assign((const char*)payload.data(), strnlen((const char*)payload.data(), length));
        }
        {
            // Logged before the reply goes out, so a client that has its answer finds the request
            // in GetLog.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(logged);
            if (!m_logFile.empty())
                if (FILE* f = fopen(m_logFile.c_str(), "a")) {
                    fprintf(f, "%d %u %u %s\n", logged.type, logged.first, logged.count, logged.text.c_str());
                    fclose(f);
                }
        }
        std::vector<uint8_t> reply;
        bool ok = true;
        switch (header[1]) {
        case 11: {
            const ServedDrive* d = FindDrive(logged.text);
            if (!d) {
                ok = Answer(connection, header[1], 7, reply);
                break;
            }
            // Opening a drive replaces the one open before, along with its file and cached size.
            CloseImage();
            m_open = d;
            reply.assign(152, 0);
            snprintf((char*)reply.data(), 50, "%s", d->label.c_str());
            snprintf((char*)reply.data() + 50, 10, "%s", d->fileSystem.c_str());
            uint32_t ss = d->sectorSize;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_faults.find(11);
                // Handled here because it changes a field inside the body, and erased so that
                // Answer does not take it. With skip 1, Answer lowers the count on the first reply
                // and the second one gets 8,192.
                if (it != m_faults.end() && it->second.fault == AgentFault::BadGeometry && it->second.skip == 0) {
                    ss = 8192;
                    m_faults.erase(it);
                }
            }
            Put16(reply, 62, ss);
            Put16(reply, 64, 1);
            // Whole sectors of the image: 1 MiB at 512 bytes gives 2,048. The drive's own sector
            // size is used even when the fault reports another.
            Put64(reply, 72, FileSize(d->image) / d->sectorSize);
            Put16(reply, 84, 63);
            Put16(reply, 86, 255);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Written after the regular fields, so a value set by the test wins.
                for (const GeometryField& f : m_geometryFields)
                    for (size_t i = 0; i < f.width; ++i)
                        reply[f.offset + i] = (uint8_t)(f.value >> (8 * i));
                m_geometryFields.clear();
            }
            ok = Answer(connection, header[1], 6, reply);
            break;
        }
        case 18: {
            const ServedDrive* d = FindDrive(logged.text);
            if (!d) {
                ok = Answer(connection, header[1], 7, reply);
                break;
            }
            reply.assign(8, 0);
            Put32(reply, 0, d->sourceKind);
            Put32(reply, 4, (uint32_t)(FileSize(d->image) / d->sectorSize));
            ok = Answer(connection, header[1], 18, reply);
            break;
        }
        case 13: {
            if (!m_open || length < 8) {
                ok = Answer(connection, header[1], 5, reply);
                break;
            }
            // Widened before multiplying: sector 0x800000 at 512 bytes is already 4 GiB, which 32
            // bits cannot hold.
            uint64_t bytes = (uint64_t)logged.count * m_open->sectorSize;
            uint64_t at = (uint64_t)logged.first * m_open->sectorSize;
            // The size is kept until CloseImage, which saves opening the file for each read.
            if (m_openSize == 0)
                m_openSize = FileSize(m_open->image);
            uint64_t size = m_openSize;
            // A read over 16 MiB or reaching past the end gets an empty reply, not a shortened
            // one.
            if (bytes > (16u << 20) || at + bytes > size) {
                ok = Answer(connection, header[1], 5, reply);
                break;
            }
            reply.assign(bytes, 0);
            // Opened at the first read and kept for the following ones until CloseImage.
            if (!m_image)
                m_image = fopen(m_open->image.c_str(), "rb");
            bool read = m_image && fseeko(m_image, (off_t)at, SEEK_SET) == 0 &&
                        fread(reply.data(), 1, bytes, m_image) == bytes;
            if (!read)
                reply.clear();
            ok = Answer(connection, header[1], 5, reply);
            break;
        }
        case 12:
            CloseImage();
            ok = Answer(connection, header[1], 3, reply);
            break;
        case 14: {
            const ServedDrive* d = FindDrive(logged.text);
            reply.assign(2, 0);
            // An unknown drive is answered with type 1 here, not with the refusal of type 7 the
            // other lookups send.
            Put16(reply, 0, d ? d->driveType : 1);
            ok = Answer(connection, header[1], 5, reply);
            break;
        }
        case 15: {
            const ServedDrive* d = FindDrive(logged.text);
            if (!d) {
                ok = Answer(connection, header[1], 7, reply);
                break;
            }
            // 268 fixed bytes, then the file system's name and a zero: "NTFS" makes 273. The zero
            // fill supplies the terminator.
            reply.assign(268 + d->fileSystem.size() + 1, 0);
            snprintf((char*)reply.data(), 256, "%s", d->label.c_str());
            Put32(reply, 256, d->serial);
            Put32(reply, 260, 255);
            Put32(reply, 264, 0x6);
            memcpy(reply.data() + 268, d->fileSystem.c_str(), d->fileSystem.size());
            ok = Answer(connection, header[1], 5, reply);
            break;
        }
        case 17: {
            int disks = 0;
            // Counts the paths that begin with the physical-drive prefix; unlike FindDrive, this
            // comparison minds the case.
            for (const ServedDrive& d : m_drives)
                disks += d.path.rfind("\\\\.\\PHYSICALDRIVE", 0) == 0;
            reply.assign(2, 0);
            Put16(reply, 0, (uint32_t)disks);
            ok = Answer(connection, header[1], 5, reply);
            break;
        }
        // Ends the connection without a reply, though the request has been logged and counted.
        case 8:
            return true;
        default:
            ok = Answer(connection, header[1], 7, reply);
            break;
        }
        if (!ok)
            return true;
    }
}

// Sends a single discovery answer that claims to come from fromAddress, which must be an address
// this machine can bind. A size below 64 gives a short answer without address or name.
bool SendDiscoveryAnswer(const char* fromAddress, uint16_t toPort, uint8_t type, const char* name, size_t size)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    bool ok = ::inet_pton(AF_INET, fromAddress, &from.sin_addr) == 1 &&
              ::bind(fd, (sockaddr*)&from, sizeof from) == 0;
    // The buffer has at least 8 bytes so that the header can be written, but just size bytes are
    // sent: a size of 4 sends half a header.
    std::vector<uint8_t> answer(size < 8 ? 8 : size, 0);
    answer[0] = 1;
    answer[1] = type;
    if (answer.size() >= 64) {
        Put32(answer, 4, 56);
        snprintf((char*)answer.data() + 8, 40, "%s", fromAddress);
        snprintf((char*)answer.data() + 48, 16, "%s", name);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(toPort);
    ok = ok && ::sendto(fd, answer.data(), size, 0, (sockaddr*)&to, sizeof to) == (ssize_t)size;
    ::close(fd);
    return ok;
}
