// A small blocking HTTP/1.1 client over one kept-alive connection: what the tests, the load
// generator and command-line tools use to talk to a server. Not for the game, which has its
// own client in services/client.
#pragma once

#include "services_server/http/message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace services::server {

struct ClientResponse {
    int status = 0;  // 0: no answer (connection refused, closed or timed out)
    std::vector<Header> headers;  // names lower case
    std::string body;

    const std::string* FindHeader(std::string_view name) const;
    // The body as JSON; a discarded value when it is not JSON.
    nlohmann::json Json() const;
};

class HttpClient {
public:
    HttpClient(std::string host, uint16_t port, int timeoutMs = 10000);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends one request and reads its answer, connecting (again) when needed. Adds Host and
    // Content-Length; headers are sent as given.
    ClientResponse Send(std::string_view method, std::string_view target, std::string_view body = {},
                        const std::vector<Header>& headers = {});
    // Writes bytes as they are (a malformed request) and reads one answer.
    ClientResponse SendRaw(std::string_view bytes);
    void Close();

private:
    bool Connect();
    bool WriteAll(std::string_view bytes);
    ClientResponse ReadResponse(bool headRequest);
    bool Fill();

    std::string _host;
    uint16_t _port;
    int _timeoutMs;
    int _fd = -1;
    std::string _in;  // bytes read and not yet used
    std::string _out;
};

}  // namespace services::server
