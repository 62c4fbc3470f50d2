#include "app/script.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <thread>
#include <string_view>

#include "app/dump.h"
#include "app/game_host.h"
#include "app/script_numbers.h"
#include "engine/assets/resources.h"
#include "engine/input/input.h"
#include "engine/store/player_store.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"
#include "game/Managers/event_outbox.h"
#include "game/Managers/event_uploader.h"
#include "game/Managers/house_ad_service.h"
#include "game/Online/login_manager.h"
#include "game/Online/services_backend.h"

namespace app {

namespace {

// Bounds that keep every count and position in the range the game computes with: a week of
// game time at most, and positions a long way past any screen or track.
constexpr int64_t MAX_FRAMES = 60LL * 60 * 60 * 24 * 7;
constexpr float MAX_SECONDS = static_cast<float>(MAX_FRAMES / 60);
constexpr float MAX_POSITION = 1e6f;
constexpr size_t MAX_KEY_BYTES = 256;
// What splits words: the white space of the C locale, as the word split uses.
constexpr const char* WHITE = " \t\v\f\r";

// What a command runs against.
struct Context {
    GameHost& host;
    std::ostream& out;
    bool quit = false;  // the script said quit, or the window was closed

    void Frames(int64_t count) {
        for (int64_t i = 0; i < count && !quit; ++i)
            if (!host.Advance()) quit = true;
    }
    void Print(const nlohmann::ordered_json& json) { out << JsonLine(json) << '\n'; }
};

// Reads a command's words after its name, pushing each argument as it is converted. A
// reader that returns false may have said more in `detail` (what is wrong with the word), or
// named a narrower `usage` than the command's.
class Args {
public:
    Args(const ScriptCommand& command, std::vector<ScriptArg>& out) : _command(command), _out(out) {}

    std::string usage;
    std::string detail;

    bool End() const { return _next == _command.words.size(); }
    // Whether the next word is `word`; takes nothing.
    bool Is(std::string_view word) const { return !End() && _command.words[_next] == word; }
    // Any word, kept as text.
    bool Word() { return !End() && Push(_command.words[_next++]); }
    bool OneOf(std::initializer_list<std::string_view> words) {
        for (std::string_view word : words)
            if (Is(word)) return Word();
        return false;
    }
    bool Int(int64_t min, int64_t max) {
        if (End()) return false;
        auto value = ReadInteger(_command.words[_next++], min, max, &detail);
        return value && Push(*value);
    }
    bool Number(float min, float max) {
        if (End()) return false;
        auto value = ReadNumber(_command.words[_next++], min, max, &detail);
        return value && Push(*value);
    }
    // The rest of the line as written, inner spaces kept (it may be empty); ends the words.
    bool Rest() {
        size_t at = 0;
        const std::string& text = _command.text;
        for (size_t w = 0; w < _next && at != std::string::npos; ++w) {
            at = text.find_first_not_of(WHITE, at);
            at = text.find_first_of(WHITE, at);
        }
        at = at == std::string::npos ? at : text.find_first_not_of(WHITE, at);
        _next = _command.words.size();
        return Push(at == std::string::npos ? std::string() : text.substr(at));
    }
    // The next word, not taken; nullptr at the end.
    const std::string* Peek() const { return End() ? nullptr : &_command.words[_next]; }
    void Skip() { ++_next; }
    bool Push(ScriptArg arg) {
        _out.push_back(std::move(arg));
        return true;
    }
    ScriptArg& Last() { return _out.back(); }

private:
    const ScriptCommand& _command;
    std::vector<ScriptArg>& _out;
    size_t _next = 1;
};

using Parser = bool (*)(Args& args);
using Runner = std::string (*)(Context& context, const ScriptCommand& command);

// One entry a command: adding a command is adding an entry.
struct Command {
    std::string_view name;
    std::string_view usage;  // what it takes: the message when its words do not fit
    Parser parse;
    Runner run;
};

// --- parsers shared by several commands

bool Nothing(Args& a) { return a.End(); }
bool OnePath(Args& a) { return a.Word() && a.End(); }

// A store key: 1 to 256 bytes, no white space or control characters; one that is written
// must be UTF-8 as well (what the store keeps), one that is read may be anything a file
// written by another program holds.
bool Key(Args& a, bool written) {
    const std::string* key = a.Peek();
    if (!key) return false;
    bool ok = !key->empty() && key->size() <= MAX_KEY_BYTES && (!written || engine::IsValidUtf8(*key));
    for (unsigned char ch : *key) ok = ok && ch > 0x20 && ch != 0x7f;
    if (!ok) {
        a.usage = "bad store key '" + *key + "'";
        a.detail = "a key is 1 to 256 bytes of UTF-8 text without spaces or control characters";
        return false;
    }
    return a.Word();
}

bool ParseStore(Args& a) {
    if (a.Is("get")) return a.Word() && Key(a, false) && a.End();
    if (!a.Is("set")) return false;
    a.Word();
    if (!Key(a, true)) return false;
    if (a.Is("int")) {
        a.Skip();
        a.usage = "store set ... int takes a 32-bit integer";
        return a.Int(INT32_MIN, INT32_MAX) && a.End();
    }
    if (a.Is("float")) {
        a.Skip();
        a.usage = "store set ... float takes a finite number";
        const float most = std::numeric_limits<float>::max();
        return a.Number(-most, most) && a.End();
    }
    if (a.Is("string")) {
        a.Skip();
        a.usage = "store set ... string takes UTF-8 text";
        return a.Rest() && engine::IsValidUtf8(std::get<std::string>(a.Last()));
    }
    a.usage = "store set takes a type: int, float or string";
    return false;
}

// --- runners


std::string RunSwipe(Context& ctx, const ScriptCommand& c) {
    // A press at the centre, a drag of a fifth of the screen height over two frames, a
    // release: what a quick thumb does.
    const std::string& direction = c.Text(0);
    engine::Vec2 screen = engine::Input::ScreenSize();
    engine::Vec2 start{screen.x * 0.5f, screen.y * 0.5f};
    float length = screen.y * 0.2f;
    engine::Vec2 dir = direction == "left"    ? engine::Vec2{-1, 0}
                       : direction == "right" ? engine::Vec2{1, 0}
                       : direction == "up"    ? engine::Vec2{0, 1}
                                              : engine::Vec2{0, -1};
    engine::Input::QueuePointer(true, start);
    ctx.Frames(1);
    engine::Input::QueuePointerMove(start + dir * (length * 0.5f));
    ctx.Frames(1);
    engine::Input::QueuePointerMove(start + dir * length);
    ctx.Frames(1);
    engine::Input::QueuePointer(false, start + dir * length);
    ctx.Frames(1);
    return {};
}

std::string RunClick(Context& ctx, const ScriptCommand& c) {
    const std::string& path = c.Text(0);
    engine::SceneObject* o = ctx.host.Scene().FindPath(path);
    if (!o) return "click: no object at '" + path + "'";
    if (!o->ActiveInHierarchy()) return "click: '" + path + "' is inactive";
    auto* button = o->GetComponent<engine::Button>();
    if (!button) return "click: '" + path + "' has no button";
    if (!button->Enabled()) return "click: the button of '" + path + "' is disabled";
    if (!button->Interactable()) return "click: the button of '" + path + "' is not interactable";
    button->Press();
    return {};
}

std::string RunStore(Context& ctx, const ScriptCommand& c) {
    engine::PlayerStore& store = ctx.host.Store();
    const std::string& key = c.Text(1);
    if (c.Text(0) == "get") {
        nlohmann::ordered_json json;
        json["key"] = key;
        if (auto value = store.Find(key))
            json["value"] = StoreValueJson(*value);
        else
            json["missing"] = true;
        ctx.Print(json);
        return {};
    }
    const ScriptArg& value = c.args[2];
    bool ok = std::holds_alternative<int64_t>(value)  ? store.SetInt(key, static_cast<int32_t>(c.Int(2)))
              : std::holds_alternative<float>(value) ? store.SetFloat(key, c.Float(2))
                                                     : store.SetString(key, c.Text(2));
    return ok ? std::string() : "store set: the write of '" + key + "' failed";
}

std::string RunState(Context&, const ScriptCommand& c) {
    auto* controller = ToviRunner::Core::GameController::Instance();
    if (!controller || !controller->GameState) return "the game controller has not started yet";
    controller->SwitchState(c.Text(0) == "play" ? ToviRunner::Core::StateType::PlayState
                                                : ToviRunner::Core::StateType::MenuState,
                            nullptr);
    return {};
}

std::string RunSpawn(Context& ctx, const ScriptCommand& c) {
    std::string error;
    engine::SceneObject* o = engine::Resources::Instantiate(ctx.host.Scene(), c.Text(0), nullptr, &error);
    if (!o) return error;
    o->GetTransform().SetPosition({c.Float(1), c.Float(2), c.Float(3)});
    return {};
}

std::string RunAd(Context& ctx, const ScriptCommand& c) {
    HouseAdService* ads = ctx.host.HouseAds();
    if (!ads) return "ad: the game serves no ads (the ad settings' provider is \"none\")";
    const std::string& what = c.Text(0);
    if (what == "ready" || what == "none") {
        ads->SetVideoAvailable(what == "ready");
        return {};
    }
    const std::string& outcome = c.Text(1);
    ads->SetNextVideoOutcome(outcome == "complete" ? HouseAdOutcome::Complete
                             : outcome == "close"  ? HouseAdOutcome::Close
                                                   : HouseAdOutcome::Fail);
    return {};
}

// --- online

// Real time a `wait online` (and a `friend`) lets pass at most.
constexpr std::chrono::seconds ONLINE_WAIT{10};

std::string NoServices(const ScriptCommand& c) {
    return c.words[0] + ": the game is offline (no --services URL, and none in the services settings)";
}

// Frames pass until `done()` or ONLINE_WAIT of real time; false when time ran out. Headless
// frames are held to real time meanwhile, so a wait for the network lets as much game time
// pass as a player would see, not thousands of frames.
template <class Done>
bool FramesUntil(Context& ctx, Done done) {
    const auto until = std::chrono::steady_clock::now() + ONLINE_WAIT;
    auto next = std::chrono::steady_clock::now();
    while (!done()) {
        if (ctx.quit || std::chrono::steady_clock::now() > until) return done();
        if (ctx.host.Headless()) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        ctx.Frames(1);
    }
    return true;
}

std::string RunLogin(Context& ctx, const ScriptCommand& c) {
    FirebaseIntegration::ServicesBackend* online = ctx.host.Online();
    if (!online) return NoServices(c);
    auto* manager = Velmar::FirebaseIntegration::LoginManager::Instance();
    if (!manager) return "login: there is no scene to sign in from";
    // The same path as the leaderboard panel's login button, with the scripted browser
    // answering at the sign-in pages.
    online->UseScriptedBrowser(c.Text(0));
    manager->FacebookLogin();
    return {};
}

std::string RunLogout(Context& ctx, const ScriptCommand& c) {
    if (!ctx.host.Online()) return NoServices(c);
    auto* manager = Velmar::FirebaseIntegration::LoginManager::Instance();
    if (!manager) return "logout: there is no scene to sign out from";
    manager->Logout();
    return {};
}

std::string RunFriend(Context& ctx, const ScriptCommand& c) {
    FirebaseIntegration::ServicesBackend* online = ctx.host.Online();
    if (!online) return NoServices(c);
    if (!online->CurrentUser()) return "friend: nobody is signed in";
    bool finished = false;
    std::string problem;
    online->ScriptedFriend(c.Text(0), [&finished, &problem](const std::string& error) {
        finished = true;
        problem = error;
    });
    if (!FramesUntil(ctx, [&] { return finished; }))
        return "friend: no answer from the services within " + std::to_string(ONLINE_WAIT.count()) + " s";
    return problem.empty() ? std::string() : "friend: " + problem;
}

std::string RunWaitOnline(Context& ctx, const ScriptCommand& c) {
    FirebaseIntegration::ServicesBackend* online = ctx.host.Online();
    if (!online) return NoServices(c);
    // The event upload looks at the outbox now, and counts until it has sent it all or failed.
    Managers::EventUploader* uploader = ctx.host.Uploader();
    if (uploader) {
        ctx.host.Outbox().Flush();  // what was recorded is in the outbox before the look
        uploader->Sweep();
    }
    if (!FramesUntil(ctx, [&] { return online->Pending() == 0; }))
        return "wait online: " + std::to_string(online->Pending()) + " online requests still pending after " +
               std::to_string(ONLINE_WAIT.count()) + " s";
    // Who is signed in now, and what online code cost the main thread so far.
    const services::CompletionQueue& queue = online->Queue();
    nlohmann::ordered_json json;
    json["online"]["signedIn"] = online->CurrentUser() != nullptr;
    json["online"]["name"] = online->CurrentUser() ? online->CurrentUser()->DisplayName : std::string();
    json["online"]["frames"] = queue.Frames();
    json["online"]["maxFrameMs"] = static_cast<double>(queue.MaxFrameNs()) / 1e6;
    json["online"]["maxFrameCpuMs"] = static_cast<double>(queue.MaxFrameCpuNs()) / 1e6;
    json["online"]["totalMs"] = static_cast<double>(queue.TotalNs()) / 1e6;
    json["online"]["eventsUploaded"] = uploader ? uploader->Uploaded() : 0;
    json["online"]["eventsPending"] = ctx.host.Outbox().PendingUploadCount();
    ctx.Print(json);
    return {};
}

std::string RunEvents(Context& ctx, const ScriptCommand&) {
    for (const std::string& line : ctx.host.Outbox().SinceLaunchJsonLines()) ctx.out << line << '\n';
    return {};
}

// The table. The usage strings are the messages scripts and their tests rely on.
const Command COMMANDS[] = {
    {"frames", "frames takes a count of frames (0 to 36288000, a week)",
     [](Args& a) { return a.Int(0, MAX_FRAMES) && a.End(); },
     [](Context& ctx, const ScriptCommand& c) {
         ctx.Frames(c.Int(0));
         return std::string();
     }},
    {"seconds", "seconds takes a number of seconds (0 to 604800, a week)",
     [](Args& a) {
         if (!a.Number(0, MAX_SECONDS) || !a.End()) return false;
         // Kept as the count of frames it runs (the last one may run past S).
         ScriptArg& seconds = a.Last();
         seconds = static_cast<int64_t>(std::ceil(static_cast<double>(std::get<float>(seconds)) * 60.0 - 1e-6));
         return true;
     },
     [](Context& ctx, const ScriptCommand& c) {
         ctx.Frames(c.Int(0));
         return std::string();
     }},
    {"swipe", "swipe takes left, right, up or down",
     [](Args& a) { return a.OneOf({"left", "right", "up", "down"}) && a.End(); }, RunSwipe},
    {"pointer", "pointer takes 'down X Y', 'move X Y' or 'up'",
     [](Args& a) {
         if (a.Is("up")) return a.Word() && a.End();
         return a.OneOf({"down", "move"}) && a.Number(-MAX_POSITION, MAX_POSITION) &&
                a.Number(-MAX_POSITION, MAX_POSITION) && a.End();
     },
     [](Context&, const ScriptCommand& c) {
         if (c.Text(0) == "up")
             engine::Input::QueuePointer(false, engine::Input::PointerPosition());
         else if (c.Text(0) == "down")
             engine::Input::QueuePointer(true, {c.Float(1), c.Float(2)});
         else
             engine::Input::QueuePointerMove({c.Float(1), c.Float(2)});
         return std::string();
     }},
    {"key", "key takes one of space, escape, return, left, right, up, down, w, a, s, d, p, pad_a, pad_b, "
            "pad_start, pad_up, pad_down, pad_left, pad_right",
     [](Args& a) {
         std::optional<engine::Key> key = a.Peek() ? engine::KeyFromName(*a.Peek()) : std::nullopt;
         if (!key) return false;
         a.Skip();
         return a.Push(static_cast<int64_t>(*key)) && a.End();
     },
     [](Context&, const ScriptCommand& c) {
         // Down and up reach the next frame together: it sees the key go down (and up).
         const auto key = static_cast<engine::Key>(c.Int(0));
         engine::Input::QueueKey(key, true);
         engine::Input::QueueKey(key, false);
         return std::string();
     }},
    {"click", "click takes an object path", OnePath, RunClick},
    {"dump", "dump takes at most one object path", [](Args& a) { return a.End() || (a.Word() && a.End()); },
     [](Context& ctx, const ScriptCommand& c) {
         nlohmann::ordered_json json;
         std::string error;
         if (!Dump(ctx.host.Scene(), ctx.host.Store(), c.args.empty() ? std::string() : c.Text(0), json, error))
             return error;
         ctx.Print(json);
         return std::string();
     }},
    {"store", "store takes 'get KEY' or 'set KEY int|float|string VALUE'", ParseStore, RunStore},
    {"state", "state takes menu or play", [](Args& a) { return a.OneOf({"menu", "play"}) && a.End(); }, RunState},
    {"spawn", "spawn takes a resource path and X Y Z",
     [](Args& a) {
         return a.Peek() && engine::Resources::IsValidPath(*a.Peek()) && a.Word() &&
                a.Number(-MAX_POSITION, MAX_POSITION) && a.Number(-MAX_POSITION, MAX_POSITION) &&
                a.Number(-MAX_POSITION, MAX_POSITION) && a.End();
     },
     RunSpawn},
    {"destroy", "destroy takes an object path", OnePath,
     [](Context& ctx, const ScriptCommand& c) {
         engine::SceneObject* o = ctx.host.Scene().FindPath(c.Text(0));
         if (!o) return "no object at '" + c.Text(0) + "'";
         ctx.host.Scene().Destroy(o);
         return std::string();
     }},
    {"quit", "quit takes nothing", Nothing,
     [](Context& ctx, const ScriptCommand&) {
         ctx.quit = true;
         return std::string();
     }},
    {"ad", "ad takes 'ready', 'none' or 'next complete|close|fail'",
     [](Args& a) {
         if (a.OneOf({"ready", "none"})) return a.End();
         return a.OneOf({"next"}) && a.OneOf({"complete", "close", "fail"}) && a.End();
     },
     RunAd},
    {"events", "events takes nothing", Nothing, RunEvents},
    {"login", "login takes a name", OnePath, RunLogin},
    {"logout", "logout takes nothing", Nothing, RunLogout},
    {"friend", "friend takes a name", OnePath, RunFriend},
    {"wait", "wait takes online", [](Args& a) { return a.OneOf({"online"}) && a.End(); }, RunWaitOnline},
};

}  // namespace

bool ParseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error) {
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        std::string text = raw.substr(0, raw.find('#'));
        ScriptCommand c;
        c.line = line;
        std::istringstream words(text);
        for (std::string word; words >> word;) c.words.push_back(word);
        if (c.words.empty()) continue;
        const size_t first = text.find_first_not_of(WHITE);
        const size_t last = text.find_last_not_of(WHITE);
        c.text = text.substr(first, last - first + 1);

        std::string problem;
        for (size_t i = 0; i < std::size(COMMANDS) && c.command == SIZE_MAX; ++i) {
            if (COMMANDS[i].name != c.words[0]) continue;
            Args args(c, c.args);
            if (COMMANDS[i].parse(args)) {
                c.command = i;
            } else {
                problem = args.usage.empty() ? std::string(COMMANDS[i].usage) : args.usage;
                if (!args.detail.empty()) problem += "; " + args.detail;
            }
            break;
        }
        if (c.command == SIZE_MAX && problem.empty()) problem = "unknown command '" + c.words[0] + "'";
        if (!problem.empty()) {
            // The line may hold any bytes: the message shows them escaped.
            error = engine::PrintableText("script line " + std::to_string(line) + ": " + problem + " (" + c.text + ")");
            return false;
        }
        out.push_back(std::move(c));
    }
    if (in.bad()) {
        error = "script line " + std::to_string(line + 1) + ": the script could not be read further";
        return false;
    }
    return true;
}

ScriptResult RunScript(const std::vector<ScriptCommand>& commands, GameHost& host, std::ostream& out) {
    ScriptResult result;
    Context context{host, out};
    for (const ScriptCommand& c : commands) {
        std::string problem = c.command < std::size(COMMANDS) ? COMMANDS[c.command].run(context, c)
                                                              : "not a command read by the script parser";
        out.flush();
        if (!problem.empty()) {
            result.exitCode = 2;
            result.error = engine::PrintableText("script line " + std::to_string(c.line) + ": " + problem);
            return result;
        }
        if (context.quit) {
            result.quit = true;
            break;
        }
    }
    return result;
}

}  // namespace app
