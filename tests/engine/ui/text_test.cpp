// Text: glyph metrics from the font, measurement, best fit and alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/ui/font.h"
#include "ui_fixture.h"

namespace engine::test {
namespace {

// Checks text from the font upwards: glyphs and their atlas pixels, decoding of UTF-8, measuring,
// shrinking to a box, placing lines, and finally the font size a Text gets in the draw list. Most
// tests use the shared default font and compare measurements with each other, not with fixed pixel
// values, so they depend little on the font's exact shapes. BestFitSize and LayoutText are checked
// against Measure, which makes the measuring test the one to look at first when several fail.
TEST(FontTest, DefaultFontIsReadWithAnAtlasThatHoldsItsGlyphs) {
    const Font& font = Font::Default();
    ASSERT_FALSE(font.IsFallback()) << "DejaVu Sans should be installed (fonts-dejavu-core)";
    EXPECT_GT(font.Ascender(), 0.5f);
    EXPECT_LT(font.Descender(), 0);
    EXPECT_GE(font.LineHeight(), font.Ascender() - font.Descender());
    const Glyph& a = font.GlyphFor('A');
    ASSERT_GT(a.width, 0);
    ASSERT_LE(a.atlasX + a.width, font.AtlasWidth());
    ASSERT_LE(a.atlasY + a.height, font.AtlasHeight());
    int covered = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            covered += font.AtlasPixels()[static_cast<size_t>((a.atlasY + y) * font.AtlasWidth() + a.atlasX + x)] > 128;
    EXPECT_GT(covered, a.width * a.height / 8);
    EXPECT_EQ(font.GlyphFor(' ').width, 0);
    EXPECT_GT(font.GlyphFor(' ').advance, 0);
    EXPECT_EQ(&font.GlyphFor(0x4E2D), &font.GlyphFor('?')) << "uncovered code points draw as '?'";
    EXPECT_EQ(&font.GlyphFor(0xE9), &font.GlyphFor(0xE9));
    EXPECT_NE(&font.GlyphFor(0xE9), &font.GlyphFor('?')) << "Latin-1 is covered";
}

TEST(FontTest, MeasurementGrowsWithLengthAndSizeAndCountsLines) {
    const Font& font = Font::Default();
    // Sizes scale in proportion, so doubling 36 to 72 must double both width and height.
    Vec2 one = font.Measure("8", 36), three = font.Measure("888", 36), big = font.Measure("888", 72);
    EXPECT_GT(one.x, 0);
    EXPECT_NEAR(three.x, 3 * one.x, 1e-3f) << "digits share one advance";
    EXPECT_NEAR(big.x, 2 * three.x, 1e-3f);
    EXPECT_NEAR(big.y, 2 * three.y, 1e-3f);
    EXPECT_GT(font.Measure("WWW", 36).x, font.Measure("iii", 36).x) << "proportional, not fixed width";
    Vec2 two = font.Measure("888\n8", 36);
    EXPECT_NEAR(two.x, three.x, 1e-3f) << "the widest line";
    EXPECT_NEAR(two.y, 2 * three.y, 1e-3f);
}

TEST(FontTest, Utf8IsDecodedAndBadBytesDoNotStopIt) {
    // Holds one, two and three byte characters, then a byte that can never start one, and last a
    // two-byte start with nothing after it. The literal is split before the b because "\xFFb"
    // would be read as one longer hex number.
    std::string text = "a\xC3\xA9\xE2\x80\xA6\xFF" "b\xC3";
    std::vector<uint32_t> cps;
    // NextCodePoint moves i forward itself. It has to advance even on a bad byte, or this loop
    // would not end.
    for (size_t i = 0; i < text.size();) cps.push_back(NextCodePoint(text, i));
    EXPECT_EQ(cps, (std::vector<uint32_t>{'a', 0xE9, 0x2026, 0xFFFD, 'b', 0xFFFD}));
}

TEST(FontTest, MissingFontFileLogsOneErrorAndFallsBackToFixedWidth) {
    Log::SetQuiet(true);
    Log::StartCapture();
    Font font = Font::Load("/nonexistent/NoSuchFont.ttf");
    auto lines = Log::StopCapture();
    // Restored before the checks, since a failed ASSERT leaves the test at once and would keep the
    // log quiet for later tests.
    Log::SetQuiet(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("NoSuchFont.ttf"), std::string::npos);
    EXPECT_TRUE(font.IsFallback());
    EXPECT_NEAR(font.Measure("WWW", 10).x, font.Measure("iii", 10).x, 1e-4f);
    EXPECT_GT(font.Measure("abc", 10).x, font.Measure("ab", 10).x);
}

TEST(FontTest, BestFitShrinksToTheBoxButNeverGrowsOrGoesBelowTheMinimum) {
    const Font& font = Font::Default();
    const std::string text = "123456789";
    Vec2 at40 = font.Measure(text, 40);
    // The extra pixel each way keeps rounding from making an exact fit look too large.
    EXPECT_EQ(BestFitSize(font, text, 40, 10, at40 + Vec2{1, 1}), 40) << "fits: unchanged";
    EXPECT_EQ(BestFitSize(font, text, 40, 10, {at40.x * 2, at40.y * 2}), 40) << "never grows";
    // Only the width is tight here. Half the width needs half the size, 40 / 2 = 20, and the 0.01
    // is slack for rounding.
    float half = BestFitSize(font, text, 40, 10, {at40.x * 0.5f + 0.01f, at40.y * 2});
    EXPECT_EQ(half, 20);
    EXPECT_LE(font.Measure(text, half).x, at40.x * 0.5f + 0.01f);
    EXPECT_EQ(BestFitSize(font, text, 40, 10, {1, 1}), 10) << "the minimum when nothing fits";
}

TEST(FontTest, AlignmentPlacesLinesLeftCentreRightAndTopMiddleBottom) {
    const Font& font = Font::Default();
    const Vec2 min{100, 200}, size{400, 300};
    const float width = font.Measure("Ab", 30).x;
    struct Case {
        int h, v;
        float firstPen;
    } cases[] = {{0, 0, 100}, {1, 1, 100 + (400 - width) / 2}, {2, 2, 500 - width}};
    float baselines[3];
    for (const Case& c : cases) {
        float pen = -1, baseline = 0;
        LayoutText(font, "Ab", 30, min, size, c.h, c.v, [&](const Glyph&, float x, float y, float) {
            // Keeps the x of the first glyph only. -1 can mark "not set yet" because every
            // expected pen position is 100 or more.
            if (pen < 0) pen = x;
            baseline = y;
        });
        EXPECT_NEAR(pen, c.firstPen, 1e-3f) << c.h;
        baselines[c.v] = baseline;
    }
    // y goes up, so the top line has the greatest baseline.
    EXPECT_GT(baselines[0], baselines[1]);
    EXPECT_GT(baselines[1], baselines[2]);
    EXPECT_LT(baselines[0], min.y + size.y) << "top-aligned text stays inside the box";
    EXPECT_GT(baselines[2], min.y);
    // The middle baseline lies halfway, as the spare height is shared equally above and below.
    EXPECT_NEAR(baselines[1] - baselines[2], baselines[0] - baselines[1], 1e-3f);
}

class TextLabelTest : public UiFixture {};

TEST_F(TextLabelTest, DrawListFontSizeFollowsCanvasScaleAndBestFit) {
    Input::SetScreenSize({540, 960});
    SceneObject* canvas = MakeCanvas("Canvas", 0);
    SceneObject* o = MakeRect("Score", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 200});
    Text* text = o->AddComponent<Text>();
    text->SetText("1234567890");
    text->SetFontSize(80);
    ASSERT_EQ(Ui().DrawList().size(), 1u);
    EXPECT_FLOAT_EQ(Ui().DrawList()[0].fontSize, 40) << "80 units at half scale";

    // 200 units are 100 pixels at this scale, too narrow for ten digits at size 40.
    o->GetComponent<RectTransform>()->SetSizeDelta({200, 200});
    EXPECT_FLOAT_EQ(Ui().DrawList()[0].fontSize, 40) << "without best fit the text overflows";
    text->SetBestFit(true, 10);
    float fitted = Ui().DrawList()[0].fontSize;
    EXPECT_LT(fitted, 40);
    EXPECT_LE(Font::Default().Measure(text->GetText(), fitted).x, 100 + 1e-3f) << "fits the 100-pixel box";
}

}  // namespace
}  // namespace engine::test
