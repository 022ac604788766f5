// The byte sum and the plain socket object.
#include "ui/PacketSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

namespace {

TEST(ByteSum, WrapsAtEightBits)
{
    struct Case {
        std::string bytes;
        BYTE sum;
    };
    for (const Case& c : {Case{"", 0}, Case{"\x01\x02\x03", 6}, Case{"\xFF\x01", 0}, Case{"\xFF\xFF\xFF", 0xFD},
                          Case{std::string(256, '\x01'), 0}, Case{std::string(257, '\x01'), 1}}) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(ByteSum((const BYTE*)c.bytes.data(), c.bytes.size()), c.sum);
    }
    EXPECT_EQ(ByteSum(nullptr, 5), 0);
}

TEST(PacketSocket, CreatesBindsAndCloses)
{
    CPacketSocket socket;
    EXPECT_STREQ(CPacketSocket::CLASS_NAME, "CPacketSocket");
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM));
    sockaddr_in bound{};
    int size = sizeof bound;
    ASSERT_EQ(winsock::getsockname(socket.m_hSocket, (sockaddr*)&bound, &size), 0);
    EXPECT_NE(ntohs(bound.sin_port), 0);
    // The same port a second time is taken.
    CPacketSocket second;
    EXPECT_FALSE(second.Create(ntohs(bound.sin_port), SOCK_DGRAM));
    EXPECT_EQ(second.m_hSocket, INVALID_SOCKET);
    socket.Close();
    EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
    EXPECT_FALSE(socket.Create(70000));
}

} // namespace
