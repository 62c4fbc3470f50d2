/*
 * Draws the operator dashboard as HTML with inline SVG and guards it with a password. A request
 * passes the page-off test, the failure limiter, the password check and the days check, in that
 * order, before the store is read; the counts then become chart series and markup. The limiter is
 * shared between requests and locks its own mutex, while the drawing code works on its arguments
 * alone. One clock reading serves the whole request, so limiter and store judge the same moment.
 */
#include "services_server/analytics/operator_page.h"

#include "services_server/common/util.h"
#include "services_server/pages/html.h"

#include <sodium.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace services::server {

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kWindowMs = 5 * 60 * 1000;
constexpr int kAllowedFailures = 10;

// Counts failures per key in a fixed window that starts at the first failure and does not slide.
// Ten failures block the key until five minutes after the first: with failures from 0 s to 60 s,
// the block ends at 300 s, not at 360 s.
class FailureLimiter {
public:
    bool Blocked(const std::string& key, int64_t now) {
        std::lock_guard lock(_mutex);
        auto it = _entries.find(key);
        if (it == _entries.end()) return false;
        if (now - it->second.windowStart >= kWindowMs) {
            _entries.erase(it);
            return false;
        }
        return it->second.failures >= kAllowedFailures;
    }
    void Failed(const std::string& key, int64_t now) {
        std::lock_guard lock(_mutex);
        // The sweep runs only above 10000 entries and drops just the expired ones, so a running
        // count is not lost to it.
        if (_entries.size() > 10000) {
            for (auto it = _entries.begin(); it != _entries.end();)
                it = now - it->second.windowStart >= kWindowMs ? _entries.erase(it) : std::next(it);
        }
        auto& e = _entries[key];
        // A new entry has zero failures and an expired one an old window; both restart at this
        // moment before the count goes up.
        if (e.failures == 0 || now - e.windowStart >= kWindowMs) e = {0, now};
        ++e.failures;
    }

private:
    struct Entry {
        int failures = 0;
        int64_t windowStart = 0;
    };
    std::mutex _mutex;
    std::unordered_map<std::string, Entry> _entries;
};

// The password of "Authorization: Basic base64(user:password)", or nothing.
std::optional<std::string> BasicPassword(const Request& request) {
    const std::string* header = request.FindHeader("authorization");
    if (!header || header->size() < 6 || header->size() > 1024 || strncasecmp(header->c_str(), "basic ", 6) != 0)
        return std::nullopt;
    std::string encoded = header->substr(6);
    // Base64 yields three bytes for four characters, so the encoded size is room enough.
    std::string decoded(encoded.size(), '\0');
    size_t length = 0;
    // The " " argument skips extra spaces after the scheme. With no end pointer given, trailing
    // text that is not base64 makes the call fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                          encoded.size(), " ", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    decoded.resize(length);
    // The first colon ends the user name, so a password may hold colons: "op:a:b" gives "a:b".
    size_t colon = decoded.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return decoded.substr(colon + 1);
}

// Takes a day number counted from 1970-01-01 and formats it in UTC: day 31 is 31 * 86400 seconds,
// giving "02-01".
std::string DayLabel(int64_t day) {
    std::time_t t = static_cast<std::time_t>(day * (kDayMs / 1000));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d", tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

struct Series {
    std::string name;
    std::string colour;
    std::vector<int64_t> values;
};

// Grouped bars, one group per label, with a scale, a legend and each value in a tooltip.
std::string BarChart(const std::string& title, const std::vector<std::string>& labels, const std::vector<Series>& series,
                     int labelEvery) {
    const int width = 820, height = 240, left = 48, right = 12, top = 28, bottom = 34;
    // Starting at 1 keeps the division by peak valid when there are no values or all are zero.
    int64_t peak = 1;
    for (const Series& s : series)
        for (int64_t v : s.values) peak = std::max(peak, v);
    double plotW = width - left - right, plotH = height - top - bottom;
    // With 30 labels and two series, the 760-pixel plot gives groups of 25.3 and bars of 10.1,
    // leaving a tenth of the group free on each side.
    double group = plotW / std::max<size_t>(1, labels.size());
    double bar = std::max(1.0, (group * 0.8) / std::max<size_t>(1, series.size()));
    char buf[256];
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\"><title>" + HtmlEscape(title) + "</title>";
    svg += "<text x=\"" + std::to_string(left) + "\" y=\"18\" fill=\"#eef3f8\" font-size=\"14\">" + HtmlEscape(title) +
           "</text>";
    for (int i = 0; i <= 4; ++i) {
        double y = top + plotH - plotH * i / 4.0;
        int64_t value = (peak * i + 2) / 4;
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#2f5378\"/>"
                      "<text x=\"%d\" y=\"%.1f\" fill=\"#a9bfd4\" font-size=\"11\" text-anchor=\"end\">%lld</text>",
                      left, y, width - right, y, left - 6, y + 4, static_cast<long long>(value));
        svg += buf;
    }
    for (size_t g = 0; g < labels.size(); ++g) {
        double x0 = left + g * group + group * 0.1;
        for (size_t s = 0; s < series.size(); ++s) {
            int64_t v = g < series[s].values.size() ? series[s].values[g] : 0;
            double h = plotH * static_cast<double>(v) / static_cast<double>(peak);
            std::snprintf(buf, sizeof buf,
                          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"><title>", x0 + s * bar,
                          top + plotH - h, bar, h, series[s].colour.c_str());
            svg += buf;
            svg += HtmlEscape(labels[g] + " " + series[s].name + ": " + std::to_string(v)) + "</title></rect>";
        }
        // The last group is labelled even when it falls between steps; a labelEvery of 0 or less
        // turns the labels off.
        if (labelEvery > 0 && (g % static_cast<size_t>(labelEvery) == 0 || g + 1 == labels.size())) {
            std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%d\" fill=\"#a9bfd4\" font-size=\"11\" text-anchor=\"middle\">",
                          left + g * group + group / 2, height - 14);
            svg += buf + HtmlEscape(labels[g]) + "</text>";
        }
    }
    double lx = width - right;
    // The legend is laid out from the right edge, so the series are walked backwards to read in
    // order from left to right. Widths are estimated at 7 pixels per byte: "ratings" takes 10 + 49
    // + 14 = 73.
    for (size_t s = series.size(); s-- > 0;) {
        lx -= 10 + 7.0 * static_cast<double>(series[s].name.size()) + 14;
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.1f\" y=\"8\" width=\"10\" height=\"10\" fill=\"%s\"/>"
                      "<text x=\"%.1f\" y=\"17\" fill=\"#eef3f8\" font-size=\"12\">",
                      lx, series[s].colour.c_str(), lx + 14);
        svg += buf + HtmlEscape(series[s].name) + "</text>";
    }
    return svg + "</svg>";
}

}  // namespace

std::string DashboardHtml(const Dashboard& board) {
    std::vector<std::string> labels;
    Series started{"runs started", "#4cc9f0", {}}, failed{"runs failed", "#f72585", {}};
    Series continues{"continues", "#ffd166", {}}, rewarded{"rewarded videos shown", "#06d6a0", {}};
    int64_t totals[4] = {0, 0, 0, 0};
    // One push per series and day keeps labels and values on the same index, which the charts rely
    // on.
    for (const DayCounts& d : board.days) {
        labels.push_back(DayLabel(d.day));
        started.values.push_back(d.runsStarted);
        failed.values.push_back(d.runsFailed);
        continues.values.push_back(d.continues);
        rewarded.values.push_back(d.rewardedShown);
        totals[0] += d.runsStarted;
        totals[1] += d.runsFailed;
        totals[2] += d.continues;
        totals[3] += d.rewardedShown;
    }
    // 30 days give a step of 3; fewer than 16 give 1, so every day is labelled.
    int every = std::max<int>(1, static_cast<int>(labels.size()) / 8);
    std::string days = std::to_string(board.days.size());
    std::string body = "<h1>Operator</h1><p class=\"note\">The last " + days + " days (UTC), " +
                       std::to_string(board.events) + " events stored.</p>";
    body += "<table><thead><tr><th>Runs started</th><th>Runs failed</th><th>Continues</th><th>Rewarded videos shown</th>"
            "</tr></thead><tbody><tr>";
    for (int64_t t : totals) body += "<td class=\"num\">" + std::to_string(t) + "</td>";
    body += "</tr></tbody></table>";
    body += "<h2>Runs per day</h2>" + BarChart("Runs started and failed per day", labels, {started, failed}, every);
    body += "<h2>Continues per day</h2>" + BarChart("Continues per day", labels, {continues}, every);
    body += "<h2>Rewarded videos per day</h2>" + BarChart("Rewarded videos shown per day", labels, {rewarded}, every);
    std::vector<std::string> starLabels = {"1 star", "2 stars", "3 stars", "4 stars", "5 stars"};
    Series stars{"ratings", "#ffd166", {board.stars.begin(), board.stars.end()}};
    body += "<h2>Rating stars</h2>" + BarChart("Ratings by stars chosen", starLabels, {stars}, 1);
    return body;
}

void RegisterOperatorPage(Router& router, std::shared_ptr<EventStore> store, std::string password) {
    auto limiter = std::make_shared<FailureLimiter>();
    router.Add("GET", "/operator", [store, limiter, password](const Request& request) {
        // This must come before the password check, since credentials with an empty password would
        // equal an empty setting.
        if (password.empty())
            return Response::Error(404, "the operator page is off: start the server with --operator-password-file");
        int64_t now = NowMs();
        if (limiter->Blocked(request.remoteAddress, now))
            return Response::Error(429, "too many wrong passwords: try again in a few minutes").With("Retry-After", "300");
        auto given = BasicPassword(request);
        if (!given || !ConstantTimeEquals(*given, password)) {
            // A request without a readable password, such as a browser's first one, gets the 401
            // but is not counted.
            if (given) limiter->Failed(request.remoteAddress, now);
            return Response::Error(401, "the operator password is required")
                .With("WWW-Authenticate", "Basic realm=\"operator\", charset=\"UTF-8\"");
        }
        int days = 30;
        if (auto d = request.QueryValue("days")) {
            char* end = nullptr;
            std::string text(*d);
            long n = std::strtol(text.c_str(), &end, 10);
            // Testing *end refuses trailing text such as "30d"; a number too large for long is
            // clamped by strtol and fails the range.
            if (text.empty() || *end || n < 1 || n > 366) return Response::Error(400, "\"days\" must be 1 to 366");
            days = static_cast<int>(n);
        }
        Dashboard board = store->Read(days, now);
        return Response::Html(200, HtmlPage("Operator", DashboardHtml(board))).With("Cache-Control", "no-store");
    });
}

}  // namespace services::server
