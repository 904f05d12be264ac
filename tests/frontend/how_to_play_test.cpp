// The HOW TO PLAY card drawn into the window at the smallest and a larger window size, with the
// game's keys and with long key names: every line shows, apart from the others and inside the
// window.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "bitmap_font.h"
#include "front_fixture.h"
#include "how_to_play.h"
#include "key_map.h"

namespace {

// Rows of the window holding text (bright pixels) as bands, and the text's left and right ends.
struct Ink {
    int bands = 0, left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
};

Ink inkOf(int width, int height) {
    const std::vector<testgl::Pixel> px = testgl::readPixels(width, height);
    Ink ink;
    bool previous = false;
    for (int y = 0; y < height; ++y) {
        bool row = false;
        for (int x = 0; x < width; ++x) {
            const testgl::Pixel p = testgl::pixelAt(px, width, x, y);
            if (p.r < 200 || p.g < 200) continue;
            row = true;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::min(ink.bottom, y);
            ink.top = std::max(ink.top, y);
        }
        if (row && !previous) ++ink.bands;
        previous = row;
    }
    return ink;
}

} // namespace

TEST(HowToPlay, EveryLineFitsTheWindowAtBothSizesAndWithLongKeyNames) {
    testgl::ensureContext(320, 256);
    testmedia::ScratchDir dir;
    fronttest::writeFontPicture(dir.file("font.png"));
    const std::string path = dir.file("font.png");
    BitmapFont font(path.c_str(), fronttest::kCharset, 32, 34, 0, 0, 8);
    ASSERT_EQ(font.load(), 1);
    KeyMap longNames;
    ASSERT_TRUE(longNames.bind(kActionDropBomb, characterKey('[')));
    ASSERT_TRUE(longNames.bind(kActionForward, specialKey(GLUT_KEY_PAGE_DOWN)));
    ASSERT_TRUE(longNames.bind(kActionRemote, specialKey(GLUT_KEY_SHIFT_R)));
    const struct {
        int width, height;
        KeyMap keys;
    } cases[] = {{320, 256, KeyMap()}, {640, 480, KeyMap()}, {320, 256, longNames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        testgl::ensureContext(c.width, c.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawHowToPlay(font, c.keys, c.width, c.height);
        char lines[kHowToPlayCapacity][kHowToPlayColumns + 1];
        const int count = howToPlayLines(c.keys, lines, kHowToPlayCapacity);
        int shown = 0;
        for (int i = 0; i < count; ++i)
            shown += lines[i][0] ? 1 : 0;
        const Ink ink = inkOf(c.width, c.height);
        EXPECT_EQ(ink.bands, shown) << "lines lost or run together";
        EXPECT_GT(ink.left, 0);
        EXPECT_LT(ink.right, c.width - 1);
        EXPECT_GT(ink.bottom, 0);
        EXPECT_LT(ink.top, c.height - 1);
        EXPECT_GT(ink.right - ink.left, c.width * 3 / 4) << "text far smaller than the room";
    }
}
