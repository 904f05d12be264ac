// The HOW TO PLAY card drawn into the window at the smallest and a larger window size, with the
// game's keys and with long key names: every line shows, apart from the others and inside the
// window.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "bitmap_font.h"
#include "front_fixture.h"
#include "how_to_play.h"
#include "key_map.h"

TEST(HowToPlay, EveryLineFitsTheWindowAtBothSizesAndWithLongKeyNames) {
    testgl::ensureContext(320, 256);
    testmedia::ScratchDir dir;
    fronttest::writeFontPicture(dir.file("font.png"));
    const std::string path = dir.file("font.png");
    BitmapFont font(path.c_str(), fronttest::kCharset, 32, 34, 0, 0, 8);
    ASSERT_EQ(font.load(), 1);
    KeyMap longNames;
    ASSERT_TRUE(longNames.bind(kActionDropBomb, characterKey('[')));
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
        const std::vector<testgl::Pixel> px = testgl::readPixels(c.width, c.height);
        // Rows holding text (bright pixels) come as one band per line.
        int bands = 0, left = c.width, right = 0;
        bool previous = false, atEdge = false;
        for (int y = 0; y < c.height; ++y) {
            bool row = false;
            for (int x = 0; x < c.width; ++x) {
                const testgl::Pixel p = testgl::pixelAt(px, c.width, x, y);
                if (p.r < 200 || p.g < 200) continue;
                row = true;
                left = std::min(left, x);
                right = std::max(right, x);
                atEdge = atEdge || x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
            }
            bands += row && !previous ? 1 : 0;
            previous = row;
        }
        char lines[kHowToPlayCapacity][kHowToPlayColumns + 1];
        int shown = 0;
        for (int i = howToPlayLines(c.keys, lines, kHowToPlayCapacity) - 1; i >= 0; --i)
            shown += lines[i][0] ? 1 : 0;
        EXPECT_EQ(bands, shown) << "lines lost or run together";
        EXPECT_FALSE(atEdge) << "text runs off the window";
        EXPECT_GT(right - left, c.width * 3 / 4) << "text far smaller than the room";
    }
}
