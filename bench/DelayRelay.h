#pragma once
// A link's delay, made on loopback: a relay that holds each direction's bytes for half the round
// trip, in order, and passes them on. The client connects to 127.0.0.1 (the server certificate's
// name) at the relay's port, so TLS is verified as on the real link.
//
// The pieces (sockets, the delaying pump) are shared with the shaped link's relay.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay {

inline int listenOn(const char* addr, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, addr, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline int portOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// The relay's own buffering must not add waits of its own to the link's.
inline void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

inline int dial(const std::string& addr, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    noDelay(fd);
    return fd;
}

inline bool writeAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The sockets of one relayed connection: closed once the last pump lets go of them; abort()
// ends every pump on them.
template <size_t N>
struct Sockets {
    std::array<int, N> fd;
    Sockets() { fd.fill(-1); }
    Sockets(const Sockets&) = delete;
    Sockets& operator=(const Sockets&) = delete;
    ~Sockets()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void abort()
    {
        for (int f : fd)
            if (f >= 0)
                shutdown(f, SHUT_RDWR);
    }
};

// One direction: what is read from `from` is written to `to` after the one-way delay, in the
// order read; the end of stream follows the last bytes. Conn owns the sockets (closing them when
// the last pump lets go) and has abort(), which ends every pump on them.
template <class Conn>
void delayed(std::shared_ptr<Conn> c, int from, int to, std::chrono::milliseconds delay)
{
    struct Chunk {
        std::chrono::steady_clock::time_point due;
        std::string bytes;  // empty: end of stream
    };
    struct Queue {
        std::mutex m;
        std::condition_variable cv;
        std::deque<Chunk> chunks;
    };
    auto q = std::make_shared<Queue>();
    std::thread([c, q, from, delay] {
        std::vector<char> buf(65536);
        for (;;) {
            const ssize_t n = recv(from, buf.data(), buf.size(), 0);
            Chunk chunk{std::chrono::steady_clock::now() + delay,
                        n > 0 ? std::string(buf.data(), size_t(n)) : std::string()};
            {
                std::lock_guard<std::mutex> lock(q->m);
                q->chunks.push_back(std::move(chunk));
            }
            q->cv.notify_one();
            if (n <= 0)
                return;
        }
    }).detach();
    std::thread([c, q, to] {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(q->m);
                q->cv.wait(lock, [&] { return !q->chunks.empty(); });
                chunk = std::move(q->chunks.front());
                q->chunks.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                shutdown(to, SHUT_WR);
                return;
            }
            if (!writeAll(to, chunk.bytes.data(), chunk.bytes.size())) {
                c->abort();
                return;
            }
        }
    }).detach();
}

// Listens on 127.0.0.1 (any free port) and forwards each connection to the server at
// 127.0.0.1:serverPort with the round trip's delay. Loopback makes the TCP handshake free, so
// the server is dialled only once a real handshake would have let it speak: its first bytes
// reach the client two round trips after the connect began, as over the real link.
class DelayRelay {
public:
    ~DelayRelay() { stop(); }

    // Port it listens on, 0 when it could not start.
    int start(int serverPort, int roundTripMs)
    {
        serverPort_ = serverPort;
        roundTripMs_ = roundTripMs;
        listener_ = listenOn("127.0.0.1", 0);
        if (listener_ < 0)
            return 0;
        accepter_ = std::thread([this] { acceptLoop(); });
        return portOf(listener_);
    }

    int roundTripMs() const { return roundTripMs_; }

    void stop()
    {
        if (listener_ < 0)
            return;
        shutdown(listener_, SHUT_RDWR);
        if (accepter_.joinable())
            accepter_.join();
        close(listener_);
        listener_ = -1;
    }

private:
    int listener_ = -1, serverPort_ = 0, roundTripMs_ = 0;
    std::thread accepter_;

    struct Conn : Sockets<2> {
        int& client = fd[0];
        int& server = fd[1];
    };

    void acceptLoop()
    {
        for (;;) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;  // stopped
            noDelay(client);
            auto c = std::make_shared<Conn>();
            c->client = client;
            const int rt = roundTripMs_, port = serverPort_;
            // Connections opened together are handshaken together.
            std::thread([c, rt, port] {
                // SYN, SYN-ACK, and the ACK's half way to the server, where it accepts and speaks.
                std::this_thread::sleep_for(std::chrono::milliseconds(rt * 3 / 2));
                c->server = dial("127.0.0.1", port);
                if (c->server < 0)
                    return;  // c closes the client's end: it sees the connection drop
                const auto oneWay = std::chrono::milliseconds(rt / 2);
                delayed(c, c->client, c->server, oneWay);
                delayed(c, c->server, c->client, oneWay);
            }).detach();
        }
    }
};

}  // namespace relay
