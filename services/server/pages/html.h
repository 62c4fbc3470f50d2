// The frame every HTML page of the server shares (the public leaderboard, the operator page,
// the sign-in pages): one stylesheet, no script, text escaped by the caller with HtmlEscape.
#pragma once

#include <string>
#include <string_view>

namespace services::server {

// A whole document: title (plain text, escaped here) and body (HTML, already escaped).
std::string HtmlPage(std::string_view title, std::string_view body);

}  // namespace services::server
