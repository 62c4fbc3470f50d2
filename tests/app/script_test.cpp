// The script parser: what a line becomes (its arguments converted once), and the message a
// bad line stops the script with. The number reader under it gets a table of its own.
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/script.h"
#include "app/script_numbers.h"

namespace {

using app::ScriptArg;

// The bounds are doubles so that one table type serves both readers: the integer test casts them
// to int64_t, the other to float. The alternative a row holds in Expected decides whether the word
// must be accepted or refused.
struct NumberCase {
    const char* Word;
    double Min, Max;
    std::variant<double, const char*> Expected;  // the value, or what the refusal says
};

// Four outcomes are told apart: a value, a number outside the range, a number that is not whole,
// and text that is no number. Twenty nines do not fit an int64_t, yet the refusal must be about
// the range and not about the form. The whole word has to match, so a trailing space is enough to
// refuse "5 ".
TEST(ScriptNumbers, IntegersAreWholeWordsWithinTheirRange) {
    const std::vector<NumberCase> cases = {
        {"0", 0, 10, 0.0},
        {"10", 0, 10, 10.0},
        {"-0", 0, 10, 0.0},
        {"-5", -10, 10, -5.0},
        {"007", 0, 10, 7.0},
        {"11", 0, 10, "'11' is outside 0 to 10"},
        {"-1", 0, 10, "'-1' is outside 0 to 10"},
        {"99999999999999999999", 0, 10, "'99999999999999999999' is outside 0 to 10"},
        {"1.5", 0, 10, "'1.5' is not a whole number"},
        {"1e3", 0, 10000, "'1e3' is not a whole number"},
        {"+1", 0, 10, "'+1' is not a number"},
        {"0x10", 0, 100, "'0x10' is not a number"},
        {"5 ", 0, 10, "'5 ' is not a number"},
        {"", 0, 10, "'' is not a number"},
        {"two", 0, 10, "'two' is not a number"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.Word);
        std::string why;
        auto value = app::ReadInteger(c.Word, static_cast<int64_t>(c.Min), static_cast<int64_t>(c.Max), &why);
        // get_if gives null when the row holds a message, which sends the case to the refusal
        // branch.
        if (const double* expected = std::get_if<double>(&c.Expected)) {
            // ASSERT rather than EXPECT, because the next line reads through the result and must
            // not do so when it holds nothing.
            ASSERT_TRUE(value) << why;
            EXPECT_EQ(*value, static_cast<int64_t>(*expected));
        } else {
            EXPECT_FALSE(value);
            EXPECT_EQ(why, std::get<const char*>(c.Expected));
        }
    }
}

TEST(ScriptNumbers, NumbersAreFiniteNormalFloatsWithinTheirRange) {
    // A float widens to double without loss, so casting this back for the call gives exactly
    // FLT_MAX again, and "3.4028235e38" lands on the bound and not past it.
    const double most = FLT_MAX;
    const std::vector<NumberCase> cases = {
        {"0.5", 0, 10, 0.5},
        {".5", 0, 10, 0.5},
        {"-0", -1, 1, 0.0},
        {"0.1", 0, 1, static_cast<double>(0.1f)},  // the float nearest, not a double's
        {"2e3", 0, 1e4, 2000.0},
        {"604800", 0, 604800, 604800.0},
        {"1.17549435e-38", -most, most, static_cast<double>(FLT_MIN)},  // the smallest normal
        {"3.4028235e38", -most, most, most},
        {"604800.1", 0, 604800, "'604800.1' is outside 0 to 604800"},
        {"1e30", 0, 604800, "'1e30' is outside 0 to 604800"},
        {"-1", 0, 10, "'-1' is outside 0 to 10"},
        {"1e39", -most, most, "'1e39' is outside -3.4028235e+38 to 3.4028235e+38"},
        {"-1e400", -most, most, "'-1e400' is outside -3.4028235e+38 to 3.4028235e+38"},
        // Subnormal, or 0 once rounded: refused rather than run as something else.
        {"1e-40", -most, most, "'1e-40' is too close to 0 (use 0, or at least 1.1754944e-38 either side of it)"},
        {"-1e-40", -most, most, "'-1e-40' is too close to 0 (use 0, or at least 1.1754944e-38 either side of it)"},
        {"1e-50", 0, 1, "'1e-50' is too close to 0 (use 0, or at least 1.1754944e-38 either side of it)"},
        {"1e-400", 0, 1, "'1e-400' is too close to 0 (use 0, or at least 1.1754944e-38 either side of it)"},
        {"inf", -most, most, "'inf' is not a finite number"},
        {"-infinity", -most, most, "'-infinity' is not a finite number"},
        {"nan", -most, most, "'nan' is not a finite number"},
        {"+1", 0, 10, "'+1' is not a number"},
        {"1,5", 0, 10, "'1,5' is not a number"},
        {"1e", 0, 10, "'1e' is not a number"},
        {"0x1p3", 0, 10, "'0x1p3' is not a number"},
        {"", 0, 10, "'' is not a number"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.Word);
        std::string why;
        auto value = app::ReadNumber(c.Word, static_cast<float>(c.Min), static_cast<float>(c.Max), &why);
        if (const double* expected = std::get_if<double>(&c.Expected)) {
            ASSERT_TRUE(value) << why;
            // Exact equality is intended: both sides are floats, and the expected one was rounded
            // the same way. "-0" passes against 0.0 because the two zeros compare equal.
            EXPECT_EQ(*value, static_cast<float>(*expected));
        } else {
            EXPECT_FALSE(value);
            EXPECT_EQ(why, std::get<const char*>(c.Expected));
        }
    }
}

// For scripts that must parse. A fatal ASSERT cannot be used in a function that returns a value,
// so a failure is only recorded here and the caller gets whatever commands were read; callers
// check the size before indexing.
std::vector<app::ScriptCommand> Parse(const std::string& script, std::string& error) {
    std::istringstream in(script);
    std::vector<app::ScriptCommand> commands;
    EXPECT_TRUE(app::ParseScript(in, commands, error)) << error;
    return commands;
}

// Each row is a script of one line that must give one command. Both results are compared: the
// typed arguments, and the text with its comment and outer white space removed but its inner
// spacing kept.
TEST(ScriptParser, ArgumentsAreConvertedOnceAndCommentsDropped) {
    struct Case {
        const char* Line;
        // Rows spell out int64_t, float or std::string for each argument, so the type a word is
        // converted to is part of what is expected, not only its value.
        std::vector<ScriptArg> Args;
        const char* Text;  // the line kept for messages and string values
    };
    // Seconds become frames at 60 a second: 0.5 gives 30, and 0.01 gives 0.6, which must end as 1
    // frame and not 0. A string value is the rest of the line, so "  a  b   # note" loses its
    // leading blanks and the comment but keeps the two spaces between a and b. With nothing after
    // the type, the value is an empty string, not an error.
    const std::vector<Case> cases = {
        {"frames 5 # five", {int64_t{5}}, "frames 5"},
        {"  frames 3\r", {int64_t{3}}, "frames 3"},
        {"seconds 0.5", {int64_t{30}}, "seconds 0.5"},  // kept as the frames it runs
        {"seconds 0.01", {int64_t{1}}, "seconds 0.01"},
        {"seconds 0", {int64_t{0}}, "seconds 0"},
        {"pointer down 10.5 -20", {std::string("down"), 10.5f, -20.0f}, "pointer down 10.5 -20"},
        {"pointer up", {std::string("up")}, "pointer up"},
        {"store set k int -7 # a note", {std::string("set"), std::string("k"), int64_t{-7}}, "store set k int -7"},
        {"store set k float 0.25", {std::string("set"), std::string("k"), 0.25f}, "store set k float 0.25"},
        {"store set k string  a  b   # note", {std::string("set"), std::string("k"), std::string("a  b")},
         "store set k string  a  b"},
        {"store set k string", {std::string("set"), std::string("k"), std::string()}, "store set k string"},
        {"store set gold\xE2\x9C\x93 int 1", {std::string("set"), std::string("gold\xE2\x9C\x93"), int64_t{1}},
         "store set gold\xE2\x9C\x93 int 1"},
        // Reading a key another program wrote is harmless; writing one is not allowed.
        {"store get \xFFkey", {std::string("get"), std::string("\xFFkey")}, "store get \xFFkey"},
        {"dump", {}, "dump"},
        {"dump CanvasBoth/TotalGoldView", {std::string("CanvasBoth/TotalGoldView")}, "dump CanvasBoth/TotalGoldView"},
        {"spawn GameResources/Canvas/CanvasBoth 1 -2 3e2",
         {std::string("GameResources/Canvas/CanvasBoth"), 1.0f, -2.0f, 300.0f},
         "spawn GameResources/Canvas/CanvasBoth 1 -2 3e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::string error;
        std::vector<app::ScriptCommand> commands = Parse(c.Line, error);
        // Fatal, since the lines below index the first command.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].args, c.Args);
        EXPECT_EQ(commands[0].text, c.Text);
    }
    std::string error;
    // Blank lines and comments alone make a valid script with no commands; Parse itself checks
    // that it was accepted.
    EXPECT_TRUE(Parse("# only a comment\n\n   # another\n", error).empty());
}

// A message has up to three parts: what the command takes, the fault of one word after a
// semicolon, and the line in parentheses. "frames 1 2" has the wrong number of words, so it gets
// no middle part, while "frames -1" has one word of the right kind and is told why it fails.
TEST(ScriptParser, ABadLineIsNamedWithWhatItTakes) {
    struct Case {
        const char* Line;
        const char* Message;  // after "script line 3: "
    };
    // The frame limit is the seconds limit at 60 a second: 604800 * 60 = 36288000. Command names
    // are matched with their case, so 'Frames' is unknown. The quoted line has lost its comment,
    // as the 'bogus' row shows, and a byte that is not UTF-8 is escaped there as well as in the
    // quoted key.
    const std::vector<Case> cases = {
        {"frames", "frames takes a count of frames (0 to 36288000, a week) (frames)"},
        {"frames 1 2", "frames takes a count of frames (0 to 36288000, a week) (frames 1 2)"},
        {"frames -1", "frames takes a count of frames (0 to 36288000, a week); '-1' is outside 0 to 36288000 (frames -1)"},
        {"seconds 1e30", "seconds takes a number of seconds (0 to 604800, a week); '1e30' is outside 0 to 604800 (seconds 1e30)"},
        {"pointer down 5", "pointer takes 'down X Y', 'move X Y' or 'up' (pointer down 5)"},
        {"pointer down 1e7 0", "pointer takes 'down X Y', 'move X Y' or 'up'; '1e7' is outside -1000000 to 1000000 (pointer down 1e7 0)"},
        {"pointer sideways 1 2", "pointer takes 'down X Y', 'move X Y' or 'up' (pointer sideways 1 2)"},
        {"swipe sideways", "swipe takes left, right, up or down (swipe sideways)"},
        {"key q", "key takes one of space, escape, return, left, right, up, down, w, a, s, d, p, pad_a, pad_b, "
                  "pad_start, pad_up, pad_down, pad_left, pad_right (key q)"},
        {"click", "click takes an object path (click)"},
        {"dump a b", "dump takes at most one object path (dump a b)"},
        {"state pause", "state takes menu or play (state pause)"},
        {"spawn ../etc/passwd 0 0 0", "spawn takes a resource path and X Y Z (spawn ../etc/passwd 0 0 0)"},
        {"store", "store takes 'get KEY' or 'set KEY int|float|string VALUE' (store)"},
        {"store delete k", "store takes 'get KEY' or 'set KEY int|float|string VALUE' (store delete k)"},
        {"store set k bool 1", "store set takes a type: int, float or string (store set k bool 1)"},
        {"store set k int", "store set ... int takes a 32-bit integer (store set k int)"},
        {"store set k int 1 2", "store set ... int takes a 32-bit integer (store set k int 1 2)"},
        // Written keys and texts must be UTF-8; the message shows the bad byte escaped.
        {"store set \xFF int 1",
         "bad store key '\\xFF'; a key is 1 to 256 bytes of UTF-8 text without spaces or control characters "
         "(store set \\xFF int 1)"},
        {"store set k string caf\xE9", "store set ... string takes UTF-8 text (store set k string caf\\xE9)"},
        {"quit now", "quit takes nothing (quit now)"},
        {"ad next maybe", "ad takes 'ready', 'none' or 'next complete|close|fail' (ad next maybe)"},
        {"wait offline", "wait takes online (wait offline)"},
        {"Frames 1", "unknown command 'Frames' (Frames 1)"},
        {"bogus # a comment", "unknown command 'bogus' (bogus)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        std::istringstream in(std::string("frames 1\n# a comment\n") + c.Line + "\nframes 1\n");
        std::vector<app::ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(app::ParseScript(in, commands, error));
        // The whole message is compared, so any change of wording in the parser has to be made in
        // this table as well.
        EXPECT_EQ(error, std::string("script line 3: ") + c.Message);
    }
}

}  // namespace
