/*
 * Answers GET /leaderboard by reading the scores from the store on each call and building the page
 * as one string.
 */
#include "services_server/pages/leaderboard_page.h"

#include "services_server/documents/score_store.h"
#include "services_server/pages/html.h"

#include <memory>

namespace services::server {

void RegisterLeaderboardPage(Router& router, std::shared_ptr<ScoreStore> store) {
    // The handler holds its own shared pointer, so the store lives as long as the handler.
    router.Add("GET", "/leaderboard", [store](const Request&) {
        std::vector<ScoreDocument> top = store->Top(100);
        std::string body = "<h1>Leaderboard</h1>";
        if (top.empty()) {
            body += "<p class=\"note\">No scores yet.</p>";
        } else {
            body += "<table><thead><tr><th class=\"num\">Place</th><th>Name</th><th class=\"num\">Score</th></tr></thead><tbody>";
            for (const ScoreDocument& d : top) {
                // A document without a rank shows place 0; the name is escaped so markup in it
                // stays text.
                body += "<tr><td class=\"num\">" + std::to_string(d.rank.value_or(0)) + "</td><td>" + HtmlEscape(d.name) +
                        "</td><td class=\"num\">" + std::to_string(d.score) + "</td></tr>";
            }
            body += "</tbody></table>";
        }
        body += "<p class=\"note\">The best 100 players; equal scores share a place.</p>";
        // Caches may reuse the page for five seconds, so a new score can show late.
        return Response::Html(200, HtmlPage("Leaderboard", body)).With("Cache-Control", "public, max-age=5");
    });
}

}  // namespace services::server
