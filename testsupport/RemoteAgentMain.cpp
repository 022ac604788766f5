// remote_agent_for_test: the test agent as a program, for scripts that run
// fsprobe against it. Serves until its request limit or idle time.
//
//   remote_agent_for_test PORTFILE LOGFILE IDLE_MS LIMIT DRIVE...
// DRIVE: PATH=IMAGE[,SECTOR_SIZE[,KIND[,DRIVE_TYPE[,LABEL[,FS]]]]]
#include "testsupport/RemoteAgentForTest.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: remote_agent_for_test PORTFILE LOGFILE IDLE_MS LIMIT DRIVE...\n");
        return 2;
    }
    RemoteAgentForTest agent;
    agent.SetLogFile(argv[2]);
    // REMOTE_AGENT_RECORD: a file that receives every reply frame.
    if (const char* record = getenv("REMOTE_AGENT_RECORD"))
        agent.SetReplyRecord(record);
    for (int i = 5; i < argc; ++i) {
        std::string served = argv[i];
        size_t eq = served.find('=');
        if (eq == std::string::npos)
            return 2;
        ServedDrive d;
        d.path = served.substr(0, eq);
        std::stringstream fields(served.substr(eq + 1));
        std::string field;
        int n = 0;
        while (std::getline(fields, field, ',')) {
            switch (n++) {
            case 0: d.image = field; break;
            case 1: d.sectorSize = (uint32_t)strtoul(field.c_str(), nullptr, 10); break;
            case 2: d.sourceKind = (uint32_t)strtoul(field.c_str(), nullptr, 10); break;
            case 3: d.driveType = (uint16_t)strtoul(field.c_str(), nullptr, 10); break;
            case 4: d.label = field; break;
            case 5: d.fileSystem = field; break;
            }
        }
        if (d.sectorSize == 0)
            return 2;
        agent.AddDrive(d);
    }
    if (!agent.Start(atoi(argv[4]), atoi(argv[3])))
        return 1;
    FILE* f = fopen(argv[1], "w");
    if (!f)
        return 1;
    fprintf(f, "%u\n", agent.GetPort());
    fclose(f);
    while (!agent.WaitStopped(1000)) {
    }
    return 0;
}
