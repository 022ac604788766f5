#include "core/RemoteFrame.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

bool ParseDiscoveryAnswer(const BYTE* data, int length, const sockaddr_in* from, BYTE& type, BYTE* record)
{
    if (!data || length != (int)REMOTE_ANSWER_SIZE || data[0] != 1)
        return false;
    type = data[1];
    if (type != REMOTE_CLOSED && type != REMOTE_GONE)
        return false;
    memcpy(record, data + REMOTE_HEADER_SIZE, REMOTE_ANSWER_SIZE - REMOTE_HEADER_SIZE);
    if (type == REMOTE_CLOSED && from) {
        memset(record, 0, 40);
        if (from->sin_family == AF_INET)
            inet_ntop(AF_INET, &from->sin_addr, (char*)record, 40);
    }
    return true;
}
