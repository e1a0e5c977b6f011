#pragma once

#include <httplib.h>

#include <QByteArray>

// The byte stream of one client connection as the HTTP library reads and writes it, with a
// buffer in front so that the head of the next request can be looked at (and refused)
// before the library parses it, and so that requests sent ahead are never lost.
class LMHttpSocketStream final : public httplib::Stream
{
public:
    LMHttpSocketStream(socket_t socket, int ioTimeoutMs);

    enum class Head { Complete, TooLarge, Gone };
    // Waits up to idleMs for the first byte of a request (true when there is one).
    bool waitForRequest(int idleMs);
    // Reads until the buffer holds a whole head ("\r\n\r\n"), at most maxBytes of it, all of
    // it within deadlineMs. The head stays in the buffer for the library.
    Head bufferHead(int maxBytes, int deadlineMs);
    QByteArray bufferedHead() const;
    // Puts head in place of the buffered one (for a request line the library would refuse).
    void replaceHead(const QByteArray &head);
    // Sends what write() collected: an answer leaves in one piece, head and body together.
    bool flush();

    // httplib::Stream
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

private:
    bool fill(int timeoutMs);
    bool poll(short events, int timeoutMs) const;

    socket_t m_socket;
    int m_ioTimeoutMs;
    QByteArray m_buffer;
    QByteArray m_out;
    qsizetype m_offset = 0;   // bytes of m_buffer already handed out
};
