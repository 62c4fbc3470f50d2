// ServicesApi: the calls the game makes to tovirunner-services, each one request on the
// HttpWorker whose answer reaches `done` on the main thread through the CompletionQueue.
//
// An answer is parsed on the worker. `ok` means a 2xx with a JSON object (or no body where
// none is expected); otherwise `error` says why in a line fit for the log: the server could
// not be reached or timed out, answered an error status (with its {"error"} text), or
// answered something that is not JSON. No token or password is ever part of `error`.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "services_client/completion_queue.h"
#include "services_client/endpoint.h"
#include "services_client/http_worker.h"

namespace services {

struct ApiResult {
    bool ok = false;
    bool reached = false;  // an HTTP answer came (a refusal is not the server being down)
    long status = 0;
    nlohmann::json body;   // the parsed object, or null
    std::string text;      // the body as received
    std::string error;
};

// Turns an answer into a result; `what` names the call in the error ("the score query").
ApiResult ReadApiResult(const HttpResponse& response, const std::string& what);

class ServicesApi {
public:
    // The client's id at the sign-in pages.
    static constexpr const char* CLIENT_ID = "tovirunner";

    ServicesApi(Endpoint endpoint, HttpWorker& worker, CompletionQueue& queue)
        : _endpoint(std::move(endpoint)), _base(_endpoint.ToString()), _worker(worker), _queue(queue) {}

    const Endpoint& endpoint() const { return _endpoint; }
    const std::string& BaseUrl() const { return _base; }
    CompletionQueue& Queue() { return _queue; }

    using Done = std::function<void(ApiResult)>;

    // The sign-in page the browser opens.
    std::string AuthorizeUrl(const std::string& redirectUri, const std::string& challenge, const std::string& state) const;

    void TradeCode(const std::string& code, const std::string& redirectUri, const std::string& verifier, Done done);
    void Me(const std::string& accessToken, Done done);
    void Friends(const std::string& accessToken, Done done);  // first page of /me/friends
    void AddFriend(const std::string& accessToken, const std::string& name, Done done);
    void CreateSession(const std::string& accessToken, Done done);
    void Refresh(const std::string& refreshToken, Done done);
    void SignOut(const std::string& sessionToken, Done done);
    void Query(const std::string& sessionToken, const nlohmann::json& query, Done done);
    void AddScore(const std::string& sessionToken, const nlohmann::json& fields, Done done);
    void MergeScore(const std::string& sessionToken, const std::string& documentId, const nlohmann::json& fields,
                    Done done);
    // The rewarded house ad; with `etag`, a 304 answers "unchanged" (ok, status 304).
    void RewardedAd(const std::string& etag, std::function<void(HttpResponse)> done);
    // The house ad's picture at `path` (the creative's "image"), at most MAX_AD_IMAGE_BYTES;
    // with `etag`, a 304 answers "unchanged". `prepare` runs on the worker thread with the
    // answer (to decode it there) and returns what then runs on the main thread.
    static constexpr size_t MAX_AD_IMAGE_BYTES = size_t{2} << 20;
    void RewardedAdImage(const std::string& path, const std::string& etag,
                         std::function<std::function<void()>(HttpResponse)> prepare);

    // Builds a request against the services (for callers that run on their own thread).
    HttpRequest Request(const std::string& method, const std::string& path, const std::string& bearer,
                        const std::string& body, const char* contentType = "application/json") const;

private:
    void Call(HttpRequest request, std::string what, Done done);
    void Raw(HttpRequest request, std::function<void(HttpResponse)> done);

    Endpoint _endpoint;
    std::string _base;
    HttpWorker& _worker;
    CompletionQueue& _queue;
};

}  // namespace services
