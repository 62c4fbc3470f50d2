/*
 * Waits on a local port for the browser to bring back the result of a sign-in and passes it to a
 * callback. Start() opens the socket and a wake pipe and puts Serve() on a given task thread or
 * one of its own. Run() answers one connection at a time until a usable callback request, the time
 * limit or a byte in the pipe ends it, then calls done once. Serve() clears _serving after that,
 * and Cancel() waits for this before closing the descriptors, so done must not call Cancel().
 */
#include "services_client/loopback_receiver.h"

#include "services_client/task_threads.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace services {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form encoding: '+' is a space and "%41" is 4 * 16 + 1 = 65, 'A'. An incomplete or
// malformed escape such as "%4" stays as it is.
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() + 0 && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void Answer(int fd, int status, std::string_view reason, std::string_view body) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                        "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                        std::string(body);
    size_t sent = 0;
    while (sent < reply.size()) {
        // MSG_NOSIGNAL turns a connection the browser has closed into an error return; a SIGPIPE
        // would by default end the process.
        ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
}

// Reads the request head (up to 8 KiB, at most 2 s); "" when none came.
std::string ReadHead(int fd) {
    std::string head;
    char buffer[2048];
    // One deadline for the whole head, so a client sending single bytes cannot stretch it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    return head;
}

}  // namespace

// Splits at '&' and '=' before decoding, so an encoded separator stays in its value: in
// "code=a%26b&state=x", "code" gives "a&b". The first match wins. found tells an empty value from
// a missing name, as both return "".
std::string QueryValue(std::string_view query, std::string_view name, bool* found) {
    if (found) *found = false;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t eq = pair.find('=');
        if (Decode(pair.substr(0, eq)) == name) {
            if (found) *found = true;
            return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

LoopbackReceiver::~LoopbackReceiver() { Cancel(); }

bool LoopbackReceiver::Start(std::chrono::milliseconds timeout, std::function<void(LoopbackAnswer)> done,
                             std::string* error, TaskThreads* threads) {
    auto fail = [&](const char* what) {
        // Put together before close(), which may change errno.
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        if (_listen >= 0) ::close(_listen);
        _listen = -1;
        return false;
    };
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listen < 0) return fail("no socket for the sign-in answer");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to the loopback address, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below reads back which one it was,
    // for RedirectUri().
    address.sin_port = 0;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("cannot listen on 127.0.0.1 for the sign-in answer");
    if (::listen(_listen, 8) != 0) return fail("cannot listen on 127.0.0.1 for the sign-in answer");
    socklen_t length = sizeof address;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    if (::pipe2(_wake, O_CLOEXEC) != 0) return fail("no pipe for the sign-in answer");
    _done = std::move(done);
    // Set before the work is handed over. Set later, it could overwrite the false from a Serve()
    // that had already ended, and Cancel() would wait forever.
    _serving = true;
    if (threads)
        threads->Post([this, timeout] { Serve(timeout); });
    else
        _thread = std::thread([this, timeout] { Serve(timeout); });
    return true;
}

std::string LoopbackReceiver::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(_port) + PATH;
}

// Asks the loop to end without waiting for it. Run() does not read the byte, so the pipe stays
// readable and the request counts even if it comes before the poll.
void LoopbackReceiver::Stop() {
    if (_wake[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(_wake[1], &byte, 1);
    }
}

void LoopbackReceiver::Cancel() {
    Stop();
    {
        std::unique_lock lock(_mutex);
        // On a shared task thread there is nothing to join, so _serving is what tells that the
        // work is over.
        _finished.wait(lock, [&] { return !_serving; });
    }
    if (_thread.joinable()) _thread.join();
    // Closed after serving has ended; earlier, the loop could poll a number that had been given to
    // another file. The -1 makes a second call harmless.
    for (int* fd : {&_listen, &_wake[0], &_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void LoopbackReceiver::Serve(std::chrono::milliseconds timeout) {
    Run(timeout);
    // Held through the notification, so a waiting Cancel() cannot return, and let the object be
    // destroyed, before notify_all() is done with it.
    std::lock_guard lock(_mutex);
    _serving = false;
    _finished.notify_all();
}

void LoopbackReceiver::Run(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    LoopbackAnswer answer;
    // Stands unless something below replaces it, so it is also what a failing poll() reports.
    answer.error = "no answer came from the browser in time";
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd polls[2] = {{_listen, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        // Capped at a minute so the value fits poll()'s int; the loop works out the remaining time
        // again.
        int ready = ::poll(polls, 2, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // Looked at before the listening socket, so a cancel wins over a connection that arrives
        // at the same moment.
        if (polls[1].revents) {
            answer.error = "cancelled";
            break;
        }
        if (!(polls[0].revents & POLLIN)) continue;
        int fd = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // This can hold the loop for up to 2 s, and a cancel is noticed after that.
        std::string head = ReadHead(fd);
        // "GET /callback?code=...&state=... HTTP/1.1"
        std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
        bool taken = false;
        if (line.starts_with("GET ")) {
            // The target ends at the last space: in "GET /callback?code=abc&state=x HTTP/1.1" that
            // is position 30, which leaves 30 - 4 = 26 characters. Without a version the rest of
            // the line is taken.
            std::string_view target = line.substr(4, line.rfind(' ') > 4 ? line.rfind(' ') - 4 : std::string_view::npos);
            std::string_view path = target.substr(0, target.find('?'));
            std::string_view query = target.find('?') == std::string_view::npos ? std::string_view{}
                                                                                 : target.substr(target.find('?') + 1);
            bool hasCode = false, hasError = false;
            std::string code = QueryValue(query, "code", &hasCode);
            std::string error = QueryValue(query, "error", &hasError);
            // Other requests, such as a browser asking for an icon, or a callback with neither a
            // code nor an error, get a 404 and the wait goes on. If both are present, a non-empty
            // code wins.
            if (path == PATH && ((hasCode && !code.empty()) || hasError)) {
                answer.received = hasCode && !code.empty();
                answer.code = code;
                answer.state = QueryValue(query, "state");
                answer.error = answer.received ? std::string() : (error.empty() ? "refused" : error);
                Answer(fd, 200, "OK",
                       "<!doctype html><meta charset=\"utf-8\"><title>Signed in</title>"
                       "<p>You can close this tab and return to the game.</p>");
                taken = true;
            }
        }
        if (!taken) Answer(fd, 404, "Not Found", "<!doctype html><title>Not found</title><p>Not found.</p>");
        ::close(fd);
        if (taken) break;
    }
    // Reached from every way out of the loop, so a timeout or a cancel is reported too. The
    // callback is moved to a local first, so that what it holds is released when this block ends.
    if (_done) {
        auto done = std::move(_done);
        _done = nullptr;
        done(std::move(answer));
    }
}

}  // namespace services
