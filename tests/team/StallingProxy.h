// A TCP relay between the program and the test's PostgreSQL server that can hold,
// slow or drop the traffic on command: a stalled link or server, as a user meets it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace testing {

/**
 * Listens on 127.0.0.1 (port()) and relays every connection to 127.0.0.1:target
 * on a thread of its own, so that it goes on relaying while the test's thread is
 * busy. hold(true) stops reading either side (what is sent waits in the kernel's
 * buffers, as behind a link that holds its traffic); setDelay(ms) forwards every
 * piece `ms` after it arrived, each way; dropAll() closes every relayed connection.
 */
class StallingProxy final
{
public:
    explicit StallingProxy(int targetPort)
        : m_target(targetPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t size = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StallingProxy()
    {
        m_stop = true;
        m_thread.join();
        for (Pair &p : m_pairs) {
            ::close(p.fd[0]);
            ::close(p.fd[1]);
        }
        ::close(m_listen);
    }
    StallingProxy(const StallingProxy &) = delete;
    StallingProxy &operator=(const StallingProxy &) = delete;

    int port() const { return m_port; }
    void hold(bool on) { m_hold = on; }
    void setDelay(int ms) { m_delayMs = ms; }
    void dropAll() { m_drop = true; }
    int connections() const { return m_count; }
    /// Bytes the program has sent so far (read by the relay, whether forwarded yet or not).
    long long bytesFromProgram() const { return m_fromProgram; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    struct Pair {
        int fd[2] {-1, -1}; // the program's side, the server's side
        std::deque<Piece> queued[2]; // read from side i, to be written to the other
        bool closed = false;
    };

    int connectTarget() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(m_target));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }

    void run()
    {
        while (!m_stop) {
            if (m_drop.exchange(false)) {
                for (Pair &p : m_pairs) {
                    ::close(p.fd[0]);
                    ::close(p.fd[1]);
                }
                m_pairs.clear();
            }
            const auto now = Clock::now();
            // Forward what is due.
            for (Pair &p : m_pairs) {
                for (int side = 0; side < 2 && !p.closed; ++side) {
                    auto &q = p.queued[side];
                    while (!q.empty() && q.front().due <= now && !m_hold) {
                        const auto &b = q.front().bytes;
                        for (std::size_t sent = 0; sent < b.size();) {
                            const ssize_t n = ::send(p.fd[1 - side], b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
                            if (n <= 0) {
                                p.closed = true;
                                break;
                            }
                            sent += std::size_t(n);
                        }
                        q.pop_front();
                    }
                }
            }
            std::erase_if(m_pairs, [](const Pair &p) {
                if (p.closed) {
                    ::close(p.fd[0]);
                    ::close(p.fd[1]);
                }
                return p.closed;
            });
            std::vector<pollfd> fds {{m_listen, POLLIN, 0}};
            if (!m_hold)
                for (const Pair &p : m_pairs)
                    for (const int fd : p.fd)
                        fds.push_back({fd, POLLIN, 0});
            int wait = 10;
            for (const Pair &p : m_pairs)
                for (const auto &q : p.queued)
                    if (!q.empty())
                        wait = std::max(
                            0,
                            std::min<int>(wait,
                                          int(std::chrono::duration_cast<std::chrono::milliseconds>(q.front().due - now)
                                                  .count())));
            if (::poll(fds.data(), nfds_t(fds.size()), wait) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int server = client >= 0 ? connectTarget() : -1;
                if (server < 0) {
                    if (client >= 0)
                        ::close(client);
                } else {
                    Pair p;
                    p.fd[0] = client;
                    p.fd[1] = server;
                    m_pairs.push_back(std::move(p));
                    ++m_count;
                }
            }
            std::size_t at = 1;
            for (Pair &p : m_pairs) {
                if (m_hold || at >= fds.size())
                    break;
                for (int side = 0; side < 2; ++side, ++at) {
                    if (at >= fds.size() || fds[at].fd != p.fd[side]
                        || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buffer[65536];
                    const ssize_t n = ::recv(p.fd[side], buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        p.closed = true;
                        continue;
                    }
                    if (side == 0)
                        m_fromProgram += n;
                    p.queued[side].push_back({Clock::now() + std::chrono::milliseconds(m_delayMs.load()),
                                              std::vector<char>(buffer, buffer + n)});
                }
            }
        }
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic_bool m_stop {false};
    std::atomic_bool m_hold {false};
    std::atomic_bool m_drop {false};
    std::atomic_int m_delayMs {0};
    std::atomic_int m_count {0};
    std::atomic_llong m_fromProgram {0};
    std::vector<Pair> m_pairs; // the relay thread's own
    std::thread m_thread;
};

} // namespace testing
