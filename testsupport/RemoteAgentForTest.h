// A remote disk agent for tests: serves image files as the drives of another
// machine over the link's frames on 127.0.0.1 at an ephemeral TCP port,
// answers discovery probes on a UDP port of its own, logs every request and
// injects faults on request. It serves one connection at a time and stops by
// itself after a request limit or an idle time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServedDrive {
    std::string path;          // as the client names it: "E:\", "\\.\PHYSICALDRIVE0"
    std::string image;         // host file
    uint32_t sectorSize = 512;
    uint32_t sourceKind = 1;   // answer to request 18: 1 drive, 4 UDF, 5 ISO 9660
    uint16_t driveType = 3;    // answer to request 14
    std::string label;
    std::string fileSystem = "FAT";
    uint32_t serial = 0x12345678;
};

struct AgentRequest {
    int type = 0;
    uint32_t length = 0;
    std::string text;   // path text of requests 11, 14, 15 and 18
    uint32_t first = 0; // request 13
    uint32_t count = 0;
};

enum class AgentFault {
    None,
    OversizedPayload, // a reply payload longer than was asked for
    BadGeometry,      // a geometry record with sector size 8,192
    ReplyType9,
    ReplyType10,
    Marker0,
    CloseMidReply,    // the header and half the payload, then the connection closes
    Silence,          // no reply at all; the connection stays open
    Trickle,          // the reply one byte every 100 ms
    HugeLength,       // a header that claims 2 GB of payload, then the connection closes
};

class RemoteAgentForTest {
public:
    RemoteAgentForTest();
    ~RemoteAgentForTest();
    RemoteAgentForTest(const RemoteAgentForTest&) = delete;
    RemoteAgentForTest& operator=(const RemoteAgentForTest&) = delete;

    void AddDrive(const ServedDrive& drive);
    // The agent's name in discovery answers (at most 15 bytes).
    void SetName(const std::string& name) { m_name = name; }
    // The next request of this type after skip of them answered well is
    // answered with the fault.
    void InjectFault(int requestType, AgentFault fault, int skip = 0);
    // The next open reply carries value (little-endian, width bytes) at
    // offset of its geometry record; several fields may be set.
    void SetGeometryField(size_t offset, size_t width, uint64_t value);
    // Starts serving; false when no socket could be made. The agent stops
    // after requestLimit requests or idleMs without any traffic.
    bool Start(int requestLimit = 10000, int idleMs = 10000);
    void Stop();
    // Waits until the agent stopped by itself (at most waitMs).
    bool WaitStopped(int waitMs);

    uint16_t GetPort() const { return m_port; }
    uint16_t GetDiscoveryPort() const { return m_discoveryPort; }
    std::vector<AgentRequest> GetLog();
    void ClearLog();
    // Log lines "type first count text" written to a file as requests come.
    void SetLogFile(const std::string& path) { m_logFile = path; }
    // Every reply frame sent is appended to this file as well.
    void SetReplyRecord(const std::string& path) { m_replyRecord = path; }

private:
    void Run();
    bool Serve(int connection);
    bool Answer(int connection, int request, int type, const std::vector<uint8_t>& payload);
    const ServedDrive* FindDrive(const std::string& path) const;
    void AnswerProbe();
    void CloseImage();

    std::vector<ServedDrive> m_drives;
    std::string m_name = "agent";
    struct PendingFault {
        AgentFault fault;
        int skip;
    };
    // The fault due for this request (None when none), counting down skips.
    AgentFault TakeFault(int requestType);
    struct GeometryField {
        size_t offset, width;
        uint64_t value;
    };

    std::map<int, PendingFault> m_faults;
    std::vector<GeometryField> m_geometryFields;
    std::vector<AgentRequest> m_log;
    std::string m_logFile;
    std::string m_replyRecord;
    std::mutex m_mutex;
    std::thread m_thread;
    int m_listen = -1;
    int m_udp = -1;
    int m_stopPipe[2] = {-1, -1};
    uint16_t m_port = 0;
    uint16_t m_discoveryPort = 0;
    int m_requestLimit = 0;
    int m_idleMs = 0;
    int m_requests = 0;
    bool m_stopped = true;
    const ServedDrive* m_open = nullptr;
    FILE* m_image = nullptr;
    uint64_t m_openSize = 0;
};

// Sends one discovery answer of size bytes (64 is well-formed) from a
// loopback address to 127.0.0.1:toPort: marker 1, type, the address as its
// address text, and the name.
bool SendDiscoveryAnswer(const char* fromAddress, uint16_t toPort, uint8_t type, const char* name,
                         size_t size = 64);
