#include "app/script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "app/dump.h"
#include "app/game_host.h"
#include "engine/assets/resources.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"

namespace app {

namespace {

bool ToInt(const std::string& s, long long& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool ToFloat(const std::string& s, float& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool ValidKey(const std::string& key) {
    if (key.empty() || key.size() > 256) return false;
    for (unsigned char ch : key)
        if (ch < 0x21 || ch == 0x7f) return false;
    return true;
}

// The text of the line after its first `skip` words (a string value may hold spaces).
std::string RestAfterWords(const std::string& text, size_t skip) {
    size_t at = 0;
    for (size_t w = 0; w < skip; ++w) {
        at = text.find_first_not_of(" \t", at);
        at = text.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    at = text.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Checks a command's words; the empty string when it is well formed.
std::string CheckCommand(const ScriptCommand& c) {
    const auto& w = c.words;
    const std::string& name = w[0];
    auto count = [&](size_t lo, size_t hi) { return w.size() >= lo && w.size() <= hi; };
    long long n;
    float f;
    if (name == "frames") {
        if (!count(2, 2) || !ToInt(w[1], n) || n < 0) return "frames takes a count of frames (0 or more)";
    } else if (name == "seconds") {
        if (!count(2, 2) || !ToFloat(w[1], f) || f < 0) return "seconds takes a number of seconds (0 or more)";
    } else if (name == "swipe") {
        if (!count(2, 2) || (w[1] != "left" && w[1] != "right" && w[1] != "up" && w[1] != "down"))
            return "swipe takes left, right, up or down";
    } else if (name == "pointer") {
        if (count(2, 2) && w[1] == "up") return {};
        if (!count(4, 4) || (w[1] != "down" && w[1] != "move") || !ToFloat(w[2], f) || !ToFloat(w[3], f))
            return "pointer takes 'down X Y', 'move X Y' or 'up'";
    } else if (name == "key") {
        if (!count(2, 2) || !engine::KeyFromName(w[1]))
            return "key takes one of space, escape, return, left, right, up, down, w, a, s, d, p";
    } else if (name == "click" || name == "destroy") {
        if (!count(2, 2)) return name + " takes an object path";
    } else if (name == "dump") {
        if (!count(1, 2)) return "dump takes at most one object path";
    } else if (name == "store") {
        if (count(3, 3) && w[1] == "get") {
            if (!ValidKey(w[2])) return "bad store key '" + w[2] + "'";
            return {};
        }
        if (w.size() < 4 || w[1] != "set") return "store takes 'get KEY' or 'set KEY int|float|string VALUE'";
        if (!ValidKey(w[2])) return "bad store key '" + w[2] + "'";
        if (w[3] == "int") {
            if (!count(5, 5) || !ToInt(w[4], n) || n < INT32_MIN || n > INT32_MAX) return "store set ... int takes a 32-bit integer";
        } else if (w[3] == "float") {
            if (!count(5, 5) || !ToFloat(w[4], f)) return "store set ... float takes a finite number";
        } else if (w[3] != "string") {
            return "store set takes a type: int, float or string";
        }
    } else if (name == "state") {
        if (!count(2, 2) || (w[1] != "menu" && w[1] != "play")) return "state takes menu or play";
    } else if (name == "spawn") {
        if (!count(5, 5) || !engine::Resources::IsValidPath(w[1]) || !ToFloat(w[2], f) || !ToFloat(w[3], f) ||
            !ToFloat(w[4], f))
            return "spawn takes a resource path and X Y Z";
    } else if (name == "ad") {
        bool ok = (count(2, 2) && (w[1] == "ready" || w[1] == "none")) ||
                  (count(3, 3) && w[1] == "next" && (w[2] == "complete" || w[2] == "close" || w[2] == "fail"));
        if (!ok) return "ad takes 'ready', 'none' or 'next complete|close|fail'";
    } else if (name == "login") {
        if (!count(2, 2)) return "login takes a name";
    } else if (name == "logout" || name == "quit") {
        if (!count(1, 1)) return name + " takes nothing";
    } else {
        return "unknown command '" + name + "'";
    }
    return {};
}

class Runner {
public:
    Runner(GameHost& host, std::ostream& out) : _host(host), _out(out) {}

    // Empty on success, else what went wrong; sets _quit on quit or when the window closed.
    std::string Run(const ScriptCommand& c) {
        const auto& w = c.words;
        const std::string& name = w[0];
        if (name == "frames") return Frames(std::stoll(w[1]));
        if (name == "seconds") {
            float s = std::stof(w[1]);
            return Frames(static_cast<long long>(std::ceil(s * 60.0 - 1e-6)));
        }
        if (name == "swipe") return Swipe(w[1]);
        if (name == "pointer") {
            if (w[1] == "up")
                engine::Input::QueuePointer(false, engine::Input::PointerPosition());
            else if (w[1] == "down")
                engine::Input::QueuePointer(true, {std::stof(w[2]), std::stof(w[3])});
            else
                engine::Input::QueuePointerMove({std::stof(w[2]), std::stof(w[3])});
            return {};
        }
        if (name == "key") {
            // Down and up reach the next frame together: it sees the key go down (and up).
            engine::Key key = *engine::KeyFromName(w[1]);
            engine::Input::QueueKey(key, true);
            engine::Input::QueueKey(key, false);
            return {};
        }
        if (name == "click") return Click(w[1]);
        if (name == "dump") {
            nlohmann::ordered_json json;
            std::string error;
            if (!Dump(_host.Scene(), _host.Store(), w.size() > 1 ? w[1] : std::string(), json, error)) return error;
            _out << json.dump() << '\n';
            return {};
        }
        if (name == "store") return Store(c);
        if (name == "state") {
            auto* controller = ToviRunner::Core::GameController::Instance();
            if (!controller || !controller->GameState) return "the game controller has not started yet";
            controller->SwitchState(w[1] == "play" ? ToviRunner::Core::StateType::PlayState
                                                    : ToviRunner::Core::StateType::MenuState,
                                    nullptr);
            return {};
        }
        if (name == "spawn") {
            std::string error;
            engine::SceneObject* o = engine::Resources::Instantiate(_host.Scene(), w[1], nullptr, &error);
            if (!o) return error;
            o->GetTransform().SetPosition({std::stof(w[2]), std::stof(w[3]), std::stof(w[4])});
            return {};
        }
        if (name == "destroy") {
            engine::SceneObject* o = _host.Scene().FindPath(w[1]);
            if (!o) return "no object at '" + w[1] + "'";
            _host.Scene().Destroy(o);
            return {};
        }
        if (name == "quit") {
            _quit = true;
            return {};
        }
        // ad, login, logout
        return "'" + name + "': this feature does not exist yet";
    }

    bool Quit() const { return _quit; }

private:
    std::string Frames(long long count) {
        for (long long i = 0; i < count && !_quit; ++i)
            if (!_host.Advance()) _quit = true;
        return {};
    }

    std::string Swipe(const std::string& direction) {
        // A press at the centre, a drag of a fifth of the screen height over two frames, a
        // release: what a quick thumb does.
        engine::Vec2 screen = engine::Input::ScreenSize();
        engine::Vec2 start{screen.x * 0.5f, screen.y * 0.5f};
        float length = screen.y * 0.2f;
        engine::Vec2 dir = direction == "left"    ? engine::Vec2{-1, 0}
                           : direction == "right" ? engine::Vec2{1, 0}
                           : direction == "up"    ? engine::Vec2{0, 1}
                                                  : engine::Vec2{0, -1};
        engine::Input::QueuePointer(true, start);
        Frames(1);
        engine::Input::QueuePointerMove(start + dir * (length * 0.5f));
        Frames(1);
        engine::Input::QueuePointerMove(start + dir * length);
        Frames(1);
        engine::Input::QueuePointer(false, start + dir * length);
        Frames(1);
        return {};
    }

    std::string Click(const std::string& path) {
        engine::SceneObject* o = _host.Scene().FindPath(path);
        if (!o) return "click: no object at '" + path + "'";
        if (!o->ActiveInHierarchy()) return "click: '" + path + "' is inactive";
        auto* button = o->GetComponent<engine::Button>();
        if (!button) return "click: '" + path + "' has no button";
        if (!button->Enabled()) return "click: the button of '" + path + "' is disabled";
        if (!button->Interactable()) return "click: the button of '" + path + "' is not interactable";
        button->Press();
        return {};
    }

    std::string Store(const ScriptCommand& c) {
        const auto& w = c.words;
        engine::PlayerStore& store = _host.Store();
        if (w[1] == "get") {
            nlohmann::ordered_json json;
            json["key"] = w[2];
            if (auto value = store.Find(w[2]))
                json["value"] = StoreValueJson(*value);
            else
                json["missing"] = true;
            _out << json.dump() << '\n';
            return {};
        }
        bool ok = false;
        if (w[3] == "int")
            ok = store.SetInt(w[2], static_cast<int32_t>(std::stoll(w[4])));
        else if (w[3] == "float")
            ok = store.SetFloat(w[2], std::stof(w[4]));
        else
            ok = store.SetString(w[2], RestAfterWords(c.text, 4));
        return ok ? std::string() : "store set: the write of '" + w[2] + "' failed";
    }

    GameHost& _host;
    std::ostream& _out;
    bool _quit = false;
};

}  // namespace

bool ParseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& error) {
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t hash = raw.find('#');
        // A '#' inside a stored string value is part of the value, not a comment.
        std::string text = raw;
        if (hash != std::string::npos) {
            std::istringstream probe(raw);
            std::string a, b, cmd;
            probe >> cmd >> a;
            bool storeString = cmd == "store" && a == "set";
            if (!storeString) text = raw.substr(0, hash);
        }
        ScriptCommand c;
        c.line = line;
        std::istringstream words(text);
        for (std::string word; words >> word;) c.words.push_back(word);
        if (c.words.empty()) continue;
        size_t first = text.find_first_not_of(" \t");
        size_t last = text.find_last_not_of(" \t");
        c.text = text.substr(first, last - first + 1);
        std::string problem = CheckCommand(c);
        if (!problem.empty()) {
            error = "script line " + std::to_string(line) + ": " + problem + " (" + c.text + ")";
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

ScriptResult RunScript(const std::vector<ScriptCommand>& commands, GameHost& host, std::ostream& out) {
    ScriptResult result;
    Runner runner(host, out);
    for (const ScriptCommand& c : commands) {
        std::string problem = runner.Run(c);
        out.flush();
        if (!problem.empty()) {
            result.exitCode = 2;
            result.error = "script line " + std::to_string(c.line) + ": " + problem;
            return result;
        }
        if (runner.Quit()) {
            result.quit = true;
            break;
        }
    }
    return result;
}

}  // namespace app
