#pragma once
// A shop's link to the private server, made on this machine only: a network namespace joined to
// ours by a veth pair whose two ends carry the kernel's token bucket (tbf) at the link's rate, and
// a relay adding the link's delay, since the kernel here has no delaying qdisc.
//
// The client keeps connecting to 127.0.0.1 (the server certificate's name), at the relay's port.
// For each connection the relay dials across the veth into the namespace, where its own listener
// (a socket made inside the namespace) takes the call and goes on to the real server:
//
//   client -> relay (delay) -> veth, tbf each way -> relay's listener in the namespace -> server
//
// Every byte crosses the veth once each way, so both directions get the rate; the relay holds
// what it reads for half the round trip in each direction, in order, never longer.
//
// Teardown deletes the namespace (which takes the veth pair and its queues with it); it also
// runs on SIGINT, SIGTERM and SIGHUP, and a later run deletes a namespace whose program died.
#include "DelayRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shaped {

// Runs a fixed command line of our own making (no user input reaches it); true when it succeeded.
inline bool run(const std::string& cmd, bool quiet = false)
{
    const std::string line = "{ " + cmd + "; }" + (quiet ? " >/dev/null 2>&1" : "");
    return std::system(line.c_str()) == 0;
}

class Link {
public:
    std::string ns, hostEnd, nsEnd, hostAddr, nsAddr;
    std::string why;  // why it could not be made
    bool made = false;

    // The namespace, the veth pair and their addresses; false (with why) when this machine
    // does not let us.
    bool make()
    {
        const int pid = int(getpid());
        ns = "lumo_shaped_" + std::to_string(pid);
        hostEnd = "lsh" + std::to_string(pid) + "h";
        nsEnd = "lsh" + std::to_string(pid) + "n";
        const int net = 16 + pid % 200;  // a /30 in 10.211.x, on these two ends only
        hostAddr = "10.211." + std::to_string(net) + ".1";
        nsAddr = "10.211." + std::to_string(net) + ".2";
        if (!run("command -v ip && command -v tc", true)) {
            why = "ip or tc is not installed";
            return false;
        }
        removeStale();
        if (!run("ip netns add " + ns, true)) {
            why = "no privilege to make a network namespace";
            return false;
        }
        made = true;
        current() = this;
        if (!run("ip link add " + hostEnd + " type veth peer name " + nsEnd + " netns " + ns, true) ||
            !run("ip addr add " + hostAddr + "/30 dev " + hostEnd, true) ||
            !run("ip link set " + hostEnd + " up", true) ||
            !run("ip -n " + ns + " addr add " + nsAddr + "/30 dev " + nsEnd, true) ||
            !run("ip -n " + ns + " link set " + nsEnd + " up", true) || !run("ip -n " + ns + " link set lo up", true)) {
            why = "the veth pair could not be made";
            remove();
            return false;
        }
        return true;
    }

    // The rate both ways: tbf on each end's egress, queueing at most 200 ms before it drops.
    bool setRate(int kbit)
    {
        const std::string q = " root tbf rate " + std::to_string(kbit) + "kbit burst 16kb latency 200ms";
        const bool ok = run("tc qdisc replace dev " + hostEnd + q, true) &&
                        run("tc -n " + ns + " qdisc replace dev " + nsEnd + q, true);
        if (!ok)
            why = "the tbf qdisc could not be set";
        return ok;
    }

    void remove()
    {
        if (!made)
            return;
        made = false;
        current() = nullptr;
        // Deleting the namespace deletes its veth end, the peer with it, and both queues.
        run("ip netns del " + ns, true);
        run("ip link del " + hostEnd, true);
    }

    ~Link() { remove(); }

    static Link*& current()
    {
        static Link* link = nullptr;
        return link;
    }

    // Blocks the stop signals in the calling thread (call before any other thread starts, so all
    // inherit it) and tears the link down on one of them from a thread of its own.
    static void teardownOnSignals()
    {
        static sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([] {
            int sig = 0;
            sigwait(&set, &sig);
            if (Link* l = current())
                l->remove();
            std::fprintf(stderr, "bench_shaped: stopped by signal %d, link removed\n", sig);
            _exit(128 + sig);
        }).detach();
    }

private:
    // Namespaces of earlier runs whose program no longer exists (killed without a chance to clean).
    void removeStale()
    {
        FILE* p = popen("ip netns list 2>/dev/null", "r");
        if (!p)
            return;
        char line[256];
        std::vector<std::string> stale;
        while (std::fgets(line, sizeof line, p)) {
            const std::string s(line);
            if (s.rfind("lumo_shaped_", 0) != 0)
                continue;
            const std::string name = s.substr(0, s.find_first_of(" \n"));
            const std::string pid = name.substr(12);
            if (access(("/proc/" + pid).c_str(), F_OK) != 0)
                stale.push_back(name);
        }
        pclose(p);
        for (const std::string& name : stale)
            run("ip netns del " + name, true);
    }
};

// The relay: listens on 127.0.0.1 (any free port) and forwards each connection across the link
// to the server at 127.0.0.1:serverPort, holding each direction's bytes for the one-way delay.
class Relay {
public:
    ~Relay() { stop(); }

    // Port it listens on, 0 when it could not start.
    int start(const Link& link, int serverPort)
    {
        serverPort_ = serverPort;
        nsAddr_ = link.nsAddr;
        listener_ = listenOn("127.0.0.1", 0);
        // The namespace's listener is made from a thread that enters the namespace for it alone.
        std::thread([&] {
            const int fd = open(("/run/netns/" + link.ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0)
                nsListener_ = listenOn(link.nsAddr.c_str(), 0);
            if (fd >= 0)
                close(fd);
        }).join();
        if (listener_ < 0 || nsListener_ < 0)
            return 0;
        nsPort_ = portOf(nsListener_);
        accepter_ = std::thread([this] { acceptLoop(); });
        return portOf(listener_);
    }

    void setOneWayDelayMs(int ms) { delayMs_ = ms; }

    void stop()
    {
        if (listener_ >= 0) {
            shutdown(listener_, SHUT_RDWR);
            if (accepter_.joinable())
                accepter_.join();
            close(listener_);
            listener_ = -1;
        }
        if (nsListener_ >= 0) {
            close(nsListener_);
            nsListener_ = -1;
        }
    }

private:
    int listener_ = -1, nsListener_ = -1, nsPort_ = 0, serverPort_ = 0;
    std::string nsAddr_;
    std::atomic<int> delayMs_{0};
    std::thread accepter_;

    // One relayed connection's four sockets, closed once every pump on them has finished.
    struct Conn : relay::Sockets<4> {
        int& client = fd[0];
        int& across = fd[1];
        int& inside = fd[2];
        int& server = fd[3];
    };

    static int listenOn(const char* addr, int port) { return relay::listenOn(addr, port); }
    static int portOf(int fd) { return relay::portOf(fd); }
    static int dial(const std::string& addr, int port) { return relay::dial(addr, port); }
    static void noDelay(int fd) { relay::noDelay(fd); }
    static bool writeAll(int fd, const char* p, size_t n) { return relay::writeAll(fd, p, n); }

    void acceptLoop()
    {
        for (;;) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;  // stopped
            noDelay(client);
            auto c = std::make_shared<Conn>();
            c->client = client;
            // One call at a time crosses to the namespace, so the call taken there is this one.
            c->across = dial(nsAddr_, nsPort_);
            if (c->across >= 0)
                c->inside = accept4(nsListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c->inside >= 0) {
                noDelay(c->inside);
                c->server = dial("127.0.0.1", serverPort_);
            }
            if (c->server < 0)
                continue;  // c closes what was opened; the client sees the connection drop
            const auto delay = std::chrono::milliseconds(delayMs_.load());
            delayed(c, c->client, c->across, delay);
            delayed(c, c->across, c->client, delay);
            copy(c, c->inside, c->server);
            copy(c, c->server, c->inside);
        }
    }

    // Inside the namespace: bytes passed on as they come.
    static void copy(std::shared_ptr<Conn> c, int from, int to)
    {
        std::thread([c, from, to] {
            std::vector<char> buf(65536);
            for (;;) {
                const ssize_t n = recv(from, buf.data(), buf.size(), 0);
                if (n <= 0) {
                    shutdown(to, SHUT_WR);
                    if (n < 0)
                        c->abort();
                    return;
                }
                if (!writeAll(to, buf.data(), size_t(n))) {
                    c->abort();
                    return;
                }
            }
        }).detach();
    }

    // One direction of the shop's side, delayed as on the loopback relay.
    static void delayed(std::shared_ptr<Conn> c, int from, int to, std::chrono::milliseconds delay)
    {
        relay::delayed(std::move(c), from, to, delay);
    }
};

}  // namespace shaped
