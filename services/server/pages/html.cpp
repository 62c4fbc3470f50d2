/*
 * Builds a complete HTML document by joining a fixed head, an inline stylesheet and the caller's
 * body inside one main element. It keeps no state, so the result depends only on the two
 * arguments.
 */
#include "services_server/pages/html.h"

#include "services_server/http/message.h"

namespace services::server {

std::string HtmlPage(std::string_view title, std::string_view body) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    out += HtmlEscape(title);
    // The rules select by element name, so they reach every form, table and button in a body; a
    // page that wants another look has to override them inline.
    out +=
        "</title><style>"
        "body{font-family:'DejaVu Sans',sans-serif;background:#10243a;color:#eef3f8;margin:0;padding:24px}"
        "main{max-width:860px;margin:0 auto}h1{font-size:28px;margin:0 0 16px}h2{font-size:20px;margin:24px 0 8px}"
        "table{border-collapse:collapse;width:100%;background:#17324f;border-radius:8px;overflow:hidden}"
        "th,td{padding:8px 12px;text-align:left}th{background:#21456b}tr:nth-child(even) td{background:#1b3a5c}"
        "td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}"
        "a{color:#ffd166}p.note{color:#a9bfd4}"
        "form{background:#17324f;padding:16px;border-radius:8px;max-width:420px}"
        "label{display:block;margin:8px 0 4px}input{width:100%;padding:8px;box-sizing:border-box;border-radius:4px;"
        "border:1px solid #3a5f86;background:#0d1e30;color:#eef3f8}"
        "button{margin-top:12px;padding:8px 16px;border:0;border-radius:4px;background:#ffd166;color:#10243a;"
        "font-weight:bold}.error{color:#ff8a80}svg{background:#17324f;border-radius:8px;margin:4px 0 12px}"
        "</style></head><body><main>";
    // Copied as it stands: escaping here would show the caller's own tags as text.
    out += body;
    out += "</main></body></html>\n";
    return out;
}

}  // namespace services::server
