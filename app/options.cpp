/*
 * Walks the command line once, left to right, and fills an Options field for each word it knows.
 * Options that carry a value pull the next word through one shared lambda, and numeric ones pass
 * it to a strict parser before their range check. The first bad word ends the walk with a message
 * in `error`, and by then `out` may already be partly changed, so its contents count only after a
 * true result. Fields whose option is absent keep what the caller put there, and a repeated option
 * overwrites the earlier one.
 */
#include "app/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace app {

namespace {
// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" fails the end check, though `out` already holds 12. Empty text and values too big for T
// fail through `ec`. Leading spaces and a plus sign are refused.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

const char* Usage() {
    return "usage: tovirunner [--headless] [--data DIR] [--seed N] [--screen WxH] [--services URL]\n"
           "                  [--script FILE|-] [--bot NAME] [--runs N] [--frames N] [--screenshot FILE]\n"
           "                  [--max-fps N] [--continues N] [--monkey]\n";
}

bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // An empty value is refused like a missing one: `--data ""` must not mean the
        // player's own data folder, nor `--bot ""` no bot.
        auto value = [&](std::string_view& v) {
            if (i + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read as an option next.
            // The word is taken whatever it looks like, so "-" works for --script.
            v = argv[++i];
            if (v.empty()) {
                error = "option " + std::string(arg) + " needs a value, and it was given an empty one";
                return false;
            }
            return true;
        };
        std::string_view v;
        if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--monkey") {
            out.monkey = true;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--data") {
            if (!value(v)) return false;
            out.dataDir = std::string(v);
        } else if (arg == "--seed") {
            // Unsigned, so from_chars refuses "-1" instead of wrapping it.
            uint64_t seed;
            if (!value(v)) return false;
            // The assignment binds tighter than the comma: the message is stored, then false is
            // returned.
            if (!ParseNumber(v, seed)) return error = "--seed takes a non-negative integer", false;
            out.seed = seed;
        } else if (arg == "--screen") {
            if (!value(v)) return false;
            size_t x = v.find('x');
            int w = 0, h = 0;
            // "1080x1920" splits at the first x into 1080 and 1920; "1080x1920x2" fails because
            // "1920x2" is not a whole number. The locals keep a bad size from changing only one of
            // the two fields.
            if (x == std::string_view::npos || !ParseNumber(v.substr(0, x), w) || !ParseNumber(v.substr(x + 1), h) ||
                w < 64 || h < 64 || w > 16384 || h > 16384)
                return error = "--screen takes WxH, each 64 to 16384 pixels", false;
            out.screenWidth = w;
            out.screenHeight = h;
        } else if (arg == "--services") {
            if (!value(v)) return false;
            out.servicesUrl = std::string(v);
        } else if (arg == "--script") {
            if (!value(v)) return false;
            out.scriptPath = std::string(v);
        } else if (arg == "--bot") {
            if (!value(v)) return false;
            out.bot = std::string(v);
        } else if (arg == "--runs") {
            if (!value(v)) return false;
            if (!ParseNumber(v, out.runs) || out.runs < 1) return error = "--runs takes a positive integer", false;
        } else if (arg == "--frames") {
            int64_t frames;
            if (!value(v)) return false;
            if (!ParseNumber(v, frames) || frames < 0) return error = "--frames takes a non-negative integer", false;
            out.frames = frames;
        } else if (arg == "--continues") {
            if (!value(v)) return false;
            if (!ParseNumber(v, out.continues) || out.continues < 0 || out.continues > 1000)
                return error = "--continues takes 0 to 1000", false;
        } else if (arg == "--max-fps") {
            // Parsed apart so that the optional is set only by an accepted value; an explicit 0
            // stays distinct from an option not given.
            int fps;
            if (!value(v)) return false;
            if (!ParseNumber(v, fps) || fps < 0 || fps > 1000) return error = "--max-fps takes 0 (no cap) to 1000", false;
            out.maxFps = fps;
        } else if (arg == "--screenshot") {
            if (!value(v)) return false;
            out.screenshotPath = std::string(v);
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}

}  // namespace app
