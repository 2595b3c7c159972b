// TCP client and listener over loopback.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/Tcp.h"

namespace kovra::platform {
namespace {

using namespace std::chrono_literals;

// A connected pair: the listener's side and the client's side.
struct Pair {
    TcpListener listener;
    TcpClient client;
    std::unique_ptr<TcpClient> server;
    Pair() {
        listener.Listen("127.0.0.1", 0);
        client.Connect("127.0.0.1", listener.Port(), 5s);
        server = listener.Accept(5s);
    }
};

TEST(Tcp, RefusedConnectCarriesTheSystemText) {
    TcpListener probe;
    probe.Listen("127.0.0.1", 0);
    std::uint16_t port = probe.Port();
    probe.Close();  // nobody listens there now
    TcpClient client;
    try {
        client.Connect("127.0.0.1", port, 5s);
        FAIL() << "connect should have failed";
    } catch (const TcpError& error) {
        EXPECT_STREQ(error.what(), "Connection refused");
    }
    EXPECT_FALSE(client.Connected());
}

TEST(Tcp, UnresolvableNameCarriesTheResolverText) {
    TcpClient client;
    try {
        client.Connect("no-such-host.invalid", 21, 5s);
        FAIL() << "connect should have failed";
    } catch (const TcpError& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST(Tcp, LinesAreSplitAtLfWithCrDropped) {
    Pair p;
    ASSERT_TRUE(p.server);
    std::string data = "220 hello\r\n230-a\n  b c \r\n230 end\r\npartial";
    p.server->WriteAll(data.data(), data.size());
    EXPECT_EQ(p.client.ReadLine(2s), "220 hello");
    EXPECT_EQ(p.client.ReadLine(2s), "230-a");
    EXPECT_EQ(p.client.ReadLine(2s), "  b c ");
    EXPECT_EQ(p.client.ReadLine(2s), "230 end");
    EXPECT_EQ(p.client.ReadLine(50ms), std::nullopt);  // no complete line yet
    p.server->Close();
    EXPECT_EQ(p.client.ReadLine(2s), "partial");  // the rest, once the peer has closed
    EXPECT_THROW(p.client.ReadLine(2s), TcpError);
    EXPECT_FALSE(p.client.Connected());
}

TEST(Tcp, WriteLineAddsCrLf) {
    Pair p;
    p.client.WriteLine("USER bob");
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < 10) {
        auto n = p.server->Receive(buffer + got, sizeof buffer - got, 2s);
        ASSERT_TRUE(n && *n > 0);
        got += *n;
    }
    EXPECT_EQ(std::string(buffer, got), "USER bob\r\n");
}

TEST(Tcp, ShutdownWakesAReaderOnAnotherThread) {
    Pair p;
    auto reader = std::async(std::launch::async, [&] {
        try {
            return p.client.ReadLine(30s).has_value();
        } catch (const TcpError&) {
            return false;
        }
    });
    std::this_thread::sleep_for(50ms);
    p.client.Shutdown();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(reader.get());
}

TEST(Tcp, ReceiveReturnsZeroWhenThePeerCloses) {
    Pair p;
    p.server->WriteAll("abc", 3);
    p.server->Close();
    char buffer[8];
    std::size_t total = 0;
    for (;;) {
        auto n = p.client.Receive(buffer, sizeof buffer, 2s);
        ASSERT_TRUE(n);
        if (*n == 0) {
            break;
        }
        total += *n;
    }
    EXPECT_EQ(total, 3u);
}

TEST(Tcp, AcceptTimesOutAndCloseWakesIt) {
    TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    EXPECT_NE(listener.Port(), 0);
    EXPECT_EQ(listener.Accept(20ms), nullptr);
    auto waiting = std::async(std::launch::async, [&] { return listener.Accept(30s); });
    std::this_thread::sleep_for(50ms);
    listener.Close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), nullptr);
}

TEST(Tcp, AddressesOfBothEnds) {
    Pair p;
    EXPECT_EQ(p.client.LocalAddress(), "127.0.0.1");
    EXPECT_EQ(p.client.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(p.server->PeerAddress(), "127.0.0.1");
    EXPECT_EQ(p.client.LocalPort() != 0, true);
}

}  // namespace
}  // namespace kovra::platform
