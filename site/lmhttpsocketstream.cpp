/*
 * A connection's byte stream for the HTTP library. m_buffer holds the bytes received and m_offset
 * marks how many were already handed out. The screen calls waitForRequest, then bufferHead, then
 * bufferedHead and maybe replaceHead, all without moving m_offset, so the library's read later
 * takes the same head from the buffer. Answers build up in m_out until flush sends them.
 */
#include "site/lmhttpsocketstream.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
// Size of one recv; write also flushes at sixteen of these, 256 KiB.
constexpr int kChunk = 16 * 1024;

void addressOf(const sockaddr_storage &addr, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}
}

LMHttpSocketStream::LMHttpSocketStream(socket_t socket, int ioTimeoutMs)
    : m_socket(socket)
    , m_ioTimeoutMs(ioTimeoutMs)
{
}

// Retries when a signal interrupts the wait. A hang-up or error counts as ready, so the next recv
// or send sees the end; a timeout gives false.
bool LMHttpSocketStream::poll(short events, int timeoutMs) const
{
    pollfd fd{m_socket, events, 0};
    int rc;
    do {
        rc = ::poll(&fd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (fd.revents & (events | POLLHUP | POLLERR));
}

// Bytes already handed out are dropped first, so the buffer does not grow over a long keep-alive
// connection. A peer that closes (recv returns 0) or an error gives false.
bool LMHttpSocketStream::fill(int timeoutMs)
{
    if (m_offset > 0) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    if (!poll(POLLIN, timeoutMs))
        return false;
    char chunk[kChunk];
    ssize_t n;
    do {
        n = ::recv(m_socket, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    m_buffer.append(chunk, n);
    return true;
}

bool LMHttpSocketStream::waitForRequest(int idleMs)
{
    return m_offset < m_buffer.size() || fill(idleMs);
}

// The deadline runs from this call, and each fill gets only the time left. With maxBytes 32768, a
// head of 40000 bytes is TooLarge whether or not its terminator has arrived; without one, that is
// decided as soon as the buffer passes the limit, with no further wait.
LMHttpSocketStream::Head LMHttpSocketStream::bufferHead(int maxBytes, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Blank lines before a request are allowed.
        while (m_buffer.size() - m_offset >= 2 && m_buffer.at(m_offset) == '\r' && m_buffer.at(m_offset + 1) == '\n')
            m_offset += 2;
        const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_offset);
        if (end >= 0)
            return end - m_offset > maxBytes ? Head::TooLarge : Head::Complete;
        if (m_buffer.size() - m_offset > maxBytes)
            return Head::TooLarge;
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0 || !fill(int(left)))
            return Head::Gone;
    }
}

// The head without its "\r\n\r\n"; empty when no whole head is buffered.
QByteArray LMHttpSocketStream::bufferedHead() const
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_offset);
    return end < 0 ? QByteArray() : m_buffer.mid(m_offset, end - m_offset);
}

// The terminator and m_offset stay as they are, so the library reads the new head in place of the
// old one.
void LMHttpSocketStream::replaceHead(const QByteArray &head)
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n", m_offset);
    if (end >= 0)
        m_buffer.replace(m_offset, end - m_offset, head);
}

// Sends what was collected, in pieces as send allows. It stops on timeout or error, and m_out is
// cleared either way, so unsent bytes are dropped and the result is false. MSG_NOSIGNAL keeps a
// closed peer from raising SIGPIPE.
bool LMHttpSocketStream::flush()
{
    qsizetype sent = 0;
    while (sent < m_out.size()) {
        if (!poll(POLLOUT, m_ioTimeoutMs))
            break;
        ssize_t n;
        do {
            n = ::send(m_socket, m_out.constData() + sent, size_t(m_out.size() - sent), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            break;
        sent += n;
    }
    const bool all = sent == m_out.size();
    m_out.clear();
    return all;
}

// Buffered bytes count as readable without asking the socket.
bool LMHttpSocketStream::is_readable() const
{
    return m_offset < m_buffer.size() || poll(POLLIN, m_ioTimeoutMs);
}

bool LMHttpSocketStream::is_writable() const
{
    return poll(POLLOUT, m_ioTimeoutMs);
}

// Returns at most what is buffered, possibly fewer than size; -1 only when nothing is buffered and
// nothing arrives.
ssize_t LMHttpSocketStream::read(char *ptr, size_t size)
{
    if (m_offset >= m_buffer.size() && !fill(m_ioTimeoutMs))
        return -1;
    const qsizetype n = qMin<qsizetype>(qsizetype(size), m_buffer.size() - m_offset);
    memcpy(ptr, m_buffer.constData() + m_offset, size_t(n));
    m_offset += n;
    return ssize_t(n);
}

// Collects only; once 262144 bytes are waiting they are flushed, and a failed flush gives -1.
ssize_t LMHttpSocketStream::write(const char *ptr, size_t size)
{
    m_out.append(ptr, qsizetype(size));
    if (m_out.size() >= kChunk * 16 && !flush())
        return -1;
    return ssize_t(size);
}

// When getpeername fails, ip and port are left untouched.
void LMHttpSocketStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(m_socket, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        addressOf(addr, ip, port);
}

void LMHttpSocketStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(m_socket, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        addressOf(addr, ip, port);
}
