/*
 * A small blocking HTTP/1.1 client that keeps one connection open between requests. Send builds
 * the request, Connect opens a socket if none is open, WriteAll sends the bytes, and ReadResponse
 * takes the answer out of _in, which Fill tops up from the socket. Failure shows as a response
 * with status 0, not as an exception. The socket and both buffers are shared by the methods
 * without a lock, so an object serves one request at a time.
 */
#include "services_server/http/client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace services::server {

// Returns the first match, ignoring case. The pointer refers into this response and lasts only as
// long as its headers.
const std::string* ClientResponse::FindHeader(std::string_view name) const {
    for (const Header& h : headers)
        if (h.name.size() == name.size() && strncasecmp(h.name.data(), name.data(), name.size()) == 0) return &h.value;
    return nullptr;
}

// With exceptions turned off, a body that is not JSON gives a discarded value, which the caller
// can test with is_discarded.
nlohmann::json ClientResponse::Json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpClient::HttpClient(std::string host, uint16_t port, int timeoutMs)
    : _host(std::move(host)), _port(port), _timeoutMs(timeoutMs) {}

HttpClient::~HttpClient() { Close(); }

// May be called repeatedly. The buffer goes with the socket, since bytes left from one connection
// must not be read as the start of an answer on the next.
void HttpClient::Close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _in.clear();
}

bool HttpClient::Connect() {
    if (_fd >= 0) return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(_port);
    if (getaddrinfo(_host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Turns off the delay that gathers small writes, so a short request leaves at once.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // 2500 ms becomes 2 s and 500000 microseconds. The limit applies to each send or receive, not
    // to the whole exchange, and is set only after connecting.
    timeval tv{_timeoutMs / 1000, (_timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    _fd = fd;
    _in.clear();
    return true;
}

bool HttpClient::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop continues with the rest. MSG_NOSIGNAL
        // turns a broken connection into an error instead of a signal that would end the process.
        ssize_t n = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool HttpClient::Fill() {
    char buf[16384];
    while (true) {
        ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed; a timeout is negative. Both are reported as false.
        if (n <= 0) return false;
        _in.append(buf, static_cast<size_t>(n));
        return true;
    }
}

ClientResponse HttpClient::ReadResponse(bool headRequest) {
    ClientResponse r;
    size_t end;
    while ((end = _in.find("\r\n\r\n")) == std::string::npos)
        if (!Fill()) return Close(), ClientResponse{};
    std::string_view head(_in.data(), end);
    size_t lineEnd = head.find("\r\n");
    std::string_view status = head.substr(0, lineEnd);
    // "HTTP/1.1 200" is 12 characters, with the code at positions 9 to 11.
    if (!status.starts_with("HTTP/1.") || status.size() < 12) return Close(), ClientResponse{};
    r.status = std::atoi(std::string(status.substr(9, 3)).c_str());
    bool chunked = false, close = false;
    long long length = -1;
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        size_t e = rest.find("\r\n");
        std::string_view line = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (name == "content-length") length = std::atoll(std::string(value).c_str());
        if (name == "transfer-encoding" && value.find("chunked") != std::string_view::npos) chunked = true;
        if (name == "connection" && strncasecmp(value.data(), "close", 5) == 0) close = true;
        r.headers.push_back({std::move(name), std::string(value)});
    }
    // The header views point into _in and are invalid from here on, which is why names and values
    // were copied. What remains is the start of the body.
    _in.erase(0, end + 4);
    // These answers have no body even if a length is given. A HEAD answer may state the length of
    // a body it does not send, and waiting for it would last until the timeout.
    bool noBody = headRequest || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
    if (noBody) {
    } else if (chunked) {
        while (true) {
            size_t e;
            while ((e = _in.find("\r\n")) == std::string::npos)
                if (!Fill()) return Close(), ClientResponse{};
            size_t size = std::strtoul(_in.substr(0, e).c_str(), nullptr, 16);
            // For "5\r\nhello\r\n", e is 1 and the chunk needs 1 + 2 + 5 + 2 = 10 bytes, counting
            // both line ends. A chunk of size 0 ends the body.
            while (_in.size() < e + 2 + size + 2)
                if (!Fill()) return Close(), ClientResponse{};
            r.body.append(_in, e + 2, size);
            _in.erase(0, e + 2 + size + 2);
            if (size == 0) break;
        }
    } else if (length >= 0) {
        while (_in.size() < static_cast<size_t>(length))
            if (!Fill()) return Close(), ClientResponse{};
        r.body.assign(_in, 0, static_cast<size_t>(length));
        _in.erase(0, static_cast<size_t>(length));
    } else {
        // With neither a length nor chunks, the body runs until the connection ends, so it cannot
        // be used again.
        while (Fill()) {
        }
        r.body = std::move(_in);
        close = true;
    }
    if (close) Close();
    return r;
}

ClientResponse HttpClient::Send(std::string_view method, std::string_view target, std::string_view body,
                                const std::vector<Header>& headers) {
    _out.clear();
    _out.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ").append(_host).append("\r\n");
    for (const Header& h : headers) _out.append(h.name).append(": ").append(h.value).append("\r\n");
    // An empty POST, PATCH or PUT still states a length of 0, so the server knows that no body
    // follows.
    if (!body.empty() || method == "POST" || method == "PATCH" || method == "PUT")
        _out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    _out.append("\r\n").append(body);
    // A kept-alive connection the server has closed meanwhile fails at once: try once more
    // on a fresh one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Must be noted before Connect, which sets _fd. A failed read on a new connection is
        // returned at once; on a kept one it leads to the second try.
        bool fresh = _fd < 0;
        if (!Connect()) return {};
        if (WriteAll(_out)) {
            ClientResponse r = ReadResponse(method == "HEAD");
            if (r.status != 0 || fresh) return r;
        }
        Close();
    }
    return {};
}

// Starts on a new connection so that nothing from an earlier exchange mixes in, and sends the
// bytes unchanged, without a second try.
ClientResponse HttpClient::SendRaw(std::string_view bytes) {
    Close();
    if (!Connect() || !WriteAll(bytes)) return {};
    return ReadResponse(false);
}

}  // namespace services::server
