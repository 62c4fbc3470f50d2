/*
 * Runs HTTP requests side by side on one thread and reports each result through a callback. Send()
 * queues a Transfer under _mutex and wakes the thread; Run() takes the queue, prepares each
 * transfer, adds it to the libcurl multi handle and drives them all until they finish. Without a
 * multi handle the same thread runs FailEveryRequest() instead, and a condition variable replaces
 * libcurl's wakeup. _stopping ends either loop. Callbacks run on the worker, so they must not
 * block for long or call Stop(), which would join its own thread.
 */
#include "services_client/http_worker.h"

#include "services_client/curl_library.h"

#include <cctype>

namespace services {

// One request from queue to callback. libcurl keeps its address for the body, header and private
// pointers, so it lives behind a unique_ptr and must not move once prepared.
struct HttpWorker::Transfer {
    HttpRequest request;
    std::function<void(HttpResponse)> done;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool tooLarge = false;

    // The easy handle must have left the multi handle before this runs. The header list goes
    // second, because the handle refers to it without a copy.
    ~Transfer() {
        if (easy) Curl()->easy_cleanup(easy);
        if (headers) Curl()->slist_free_all(headers);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        size_t bytes = size * count;
        // A body of exactly the limit still passes. With a limit of 1048576 and 1048000 bytes
        // held, a chunk of 1000 would make 1049000 and is refused whole; the flag lets Finished()
        // tell this from other write errors.
        if (self->response.body.size() + bytes > self->request.maxResponseBytes) {
            self->tooLarge = true;
            return 0;  // aborts the transfer
        }
        self->response.body.append(data, bytes);
        return bytes;
    }

    // Called once per header line. The status line "HTTP/1.1 200 OK" has no colon and is skipped.
    // Names are lower-cased because HTTP ignores their case, and a repeated header overwrites the
    // earlier value. Returning anything but the byte count would abort the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        size_t bytes = size * count;
        std::string_view line(data, bytes);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            if (name == "etag") self->response.etag = std::string(value);
            else if (name == "content-type") self->response.contentType = std::string(value);
        }
        return bytes;
    }

    bool Prepare() {
        easy = Curl()->easy_init();
        if (!easy) return false;
        Curl()->easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Keeps libcurl from using signals for its timeouts, which does not work well in a process
        // with several threads.
        Curl()->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        Curl()->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        Curl()->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        Curl()->easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
        Curl()->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        Curl()->easy_setopt(easy, CURLOPT_WRITEDATA, this);
        Curl()->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        Curl()->easy_setopt(easy, CURLOPT_HEADERDATA, this);
        // Lets Run() get from a finished easy handle back to its Transfer.
        Curl()->easy_setopt(easy, CURLOPT_PRIVATE, this);
        // A proxy from the environment would see every token; the services are addressed directly.
        Curl()->easy_setopt(easy, CURLOPT_PROXY, "");
        for (const std::string& h : request.headers) headers = Curl()->slist_append(headers, h.c_str());
        if (request.method == "GET") {
            Curl()->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            // The body options below already make the request a POST; another method replaces just
            // the verb and keeps the body.
            if (request.method != "POST") Curl()->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
            // The size has to be set before the body is copied; otherwise libcurl measures the
            // body as a C string and cuts it at the first zero byte.
            Curl()->easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            Curl()->easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
            // No "Expect: 100-continue" round trip.
            headers = Curl()->slist_append(headers, "Expect:");
        }
        // Set after the last append, because appending to an empty list returns a new head.
        Curl()->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        return true;
    }

    void Finished(CURLcode code) {
        // CURLE_OK means an answer arrived, whatever its status: a 404 keeps its body and counts
        // as answered. On a failure a partly received body is dropped.
        if (code == CURLE_OK) {
            Curl()->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        } else {
            response.status = 0;
            response.body.clear();
            response.error = tooLarge ? "the answer was larger than " + std::to_string(request.maxResponseBytes) + " bytes"
                                      : Curl()->easy_strerror(code);
        }
    }
};

HttpWorker::HttpWorker() {
    if (const CurlLibrary* curl = Curl(&_unavailable)) {
        _multi = curl->multi_init();
        if (!_multi) _unavailable = "libcurl could not make its transfer set";
    }
    // Started last: the thread reads _multi and _unavailable without a lock, so both must be final
    // by now.
    _thread = std::thread([this] { Run(); });
}

HttpWorker::~HttpWorker() {
    Stop();
    // Done after Stop() has joined the thread, which uses the multi handle until it ends.
    if (_multi) Curl()->multi_cleanup(static_cast<CURLM*>(_multi));
}

void HttpWorker::Stop() {
    // The first caller wakes the sleepers; a later one just waits for the thread.
    if (_stopping.exchange(true)) {
        if (_thread.joinable()) _thread.join();
        return;
    }
    Wake();
    {
        // Taking the mutex closes the gap in which SendAndWait() has tested _stopping but does not
        // sleep yet; without it the notification could be missed.
        std::lock_guard lock(_waitMutex);
        _waitChanged.notify_all();
    }
    if (_thread.joinable()) _thread.join();
}

void HttpWorker::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    if (_stopping.load()) return;
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    {
        std::lock_guard lock(_mutex);
        _incoming.push_back(std::move(transfer));
    }
    Wake();
}

void HttpWorker::Wake() {
    if (_multi) {
        // May be called from any thread. A wakeup sent before the worker reaches multi_poll() is
        // kept and makes that poll return at once.
        Curl()->multi_wakeup(static_cast<CURLM*>(_multi));
    } else {
        std::lock_guard lock(_mutex);
        _incomingChanged.notify_all();
    }
}

HttpResponse HttpWorker::SendAndWait(HttpRequest request) {
    // Shared with the callback, which may still run after Stop() has let the caller return.
    auto result = std::make_shared<std::pair<bool, HttpResponse>>();
    // Must not be called on the worker thread, as that thread would wait for an answer it has to
    // deliver itself.
    Send(std::move(request), [this, result](HttpResponse r) {
        std::lock_guard lock(_waitMutex);
        *result = {true, std::move(r)};
        _waitChanged.notify_all();
    });
    std::unique_lock lock(_waitMutex);
    _waitChanged.wait(lock, [&] { return result->first || _stopping.load(); });
    if (!result->first) {
        HttpResponse stopped;
        stopped.error = "stopped";
        return stopped;
    }
    return std::move(result->second);
}

void HttpWorker::Run() {
    if (!_multi) return FailEveryRequest();
    CURLM* multi = static_cast<CURLM*>(_multi);
    std::vector<std::unique_ptr<Transfer>> active;
    std::vector<std::unique_ptr<Transfer>> taken;
    while (!_stopping.load()) {
        {
            std::lock_guard lock(_mutex);
            // The swap keeps the lock short: preparing and sending go on without blocking Send().
            taken.swap(_incoming);
        }
        for (auto& t : taken) {
            if (!t->Prepare()) {
                t->response.error = "the request could not be made";
                t->done(std::move(t->response));
                continue;
            }
            Curl()->multi_add_handle(multi, t->easy);
            active.push_back(std::move(t));
        }
        taken.clear();
        int running = 0;
        Curl()->multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = Curl()->multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* done = nullptr;
            Curl()->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &done);
            // Read before the handle is removed, since removal invalidates msg.
            CURLcode code = msg->data.result;
            Curl()->multi_remove_handle(multi, msg->easy_handle);
            for (size_t i = 0; i < active.size(); ++i) {
                if (active[i].get() != done) continue;
                // Taken out of the active list first, so the transfer lives through its callback
                // and is destroyed right after it.
                std::unique_ptr<Transfer> owned = std::move(active[i]);
                active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                owned->Finished(code);
                if (owned->done) owned->done(std::move(owned->response));
                break;
            }
        }
        if (_stopping.load()) break;
        // Sleeps up to a second, but socket activity, a libcurl timeout or Wake() ends it earlier.
        Curl()->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& t : active) Curl()->multi_remove_handle(multi, t->easy);
    active.clear();
    std::lock_guard lock(_mutex);
    _incoming.clear();
}

// Without libcurl every request answers at once with why, so callers see a failed request
// as they would with the server down.
void HttpWorker::FailEveryRequest() {
    std::unique_lock lock(_mutex);
    while (!_stopping.load()) {
        std::vector<std::unique_ptr<Transfer>> taken;
        taken.swap(_incoming);
        // Released while the callbacks run, so that they may call Send() themselves.
        lock.unlock();
        for (auto& t : taken) {
            t->response.error = _unavailable;
            if (t->done) t->done(std::move(t->response));
        }
        lock.lock();
        // The test of _incoming catches requests queued while the lock was released; their
        // notification came before this wait.
        _incomingChanged.wait(lock, [this] { return _stopping.load() || !_incoming.empty(); });
    }
    _incoming.clear();
}

std::string UrlEncode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Needed because a plain char may be negative, which isalnum() does not accept and which
        // would give a bad index into HEX. The two UTF-8 bytes C3 A9 become "%C3%A9".
        unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace services
