/*
 * Builds and draws the HOW TO PLAY card. howToPlayLines writes the title, a blank line, each
 * paragraph wrapped and followed by a blank, then the dismiss line. It always keeps the last slot
 * for the dismiss line. drawHowToPlay sizes the glyphs so the widest possible line and every row
 * fit the panel. It draws in window pixels with the title and dismiss line centred and the rest
 * left-aligned. It restores the matrices and attributes it changed.
 */
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "bitmap_font.h"
#include "how_to_play.h"
#include "key_map.h"
#include "text_draw.h"

namespace {

constexpr float kPitch = 1.35f;       // line pitch in glyph sizes
constexpr float kParagraphGap = 0.5f; // an empty line's height in pitches
constexpr float kMargin = 0.05f;      // the panel's margin, of the window's width and height

const char* const kTitle = "HOW TO PLAY";
const char* const kDismiss = "PRESS ENTER TO PLAY";

std::string name(const KeyMap& keys, Action a) {
    return keyDisplayName(keys.keyOf(a));
}

// Appends text wrapped at kHowToPlayColumns, then an empty line.
void addParagraph(const std::string& text, char lines[][kHowToPlayColumns + 1], int capacity,
                  int* count) {
    // Each line's length comes from wrapLength, and the next line resumes where it sets next;
    // stops when capacity is full.
    for (const char* p = text.c_str(); *p && *count < capacity;) {
        const char* next = p;
        const int length = wrapLength(p, kHowToPlayColumns, &next);
        // %.*s copies exactly length characters, and the buffer size caps the line at
        // kHowToPlayColumns.
        std::snprintf(lines[(*count)++], kHowToPlayColumns + 1, "%.*s", length, p);
        p = next;
    }
    // The closing blank line is dropped when there is no room for it.
    if (*count < capacity) lines[(*count)++][0] = '\0';
}

bool isEdgeLine(int i, int count) {
    // The title and the dismiss line.
    return i == 0 || i == count - 1;
}

void panel(float x0, float y0, float x1, float y1) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.03f, 0.04f, 0.12f, 0.92f);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    glColor4f(0.9f, 0.75f, 0.3f, 1);
    glBegin(GL_LINE_LOOP);
    // The outline is inset half a pixel so one-pixel lines fall on pixel centres.
    glVertex2f(x0 + 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y0 + 0.5f);
    glVertex2f(x1 - 0.5f, y1 - 0.5f);
    glVertex2f(x0 + 0.5f, y1 - 0.5f);
    glEnd();
}

} // namespace

int howToPlayLines(const KeyMap& keys, char lines[][kHowToPlayColumns + 1], int capacity) {
    // Fewer than two slots cannot hold both the title and the dismiss line.
    if (capacity < 2) return 0;
    int count = 0;
    std::snprintf(lines[count++], kHowToPlayColumns + 1, "%s", kTitle);
    // The blank after the title needs a slot besides the one kept for the dismiss line.
    if (count < capacity - 1) lines[count++][0] = '\0';
    const std::string paragraphs[] = {
        "BLOW UP THE THREE TARGET CARS. EVERY TARGET AND EVERY CAR TAKES FIVE HITS.",
        "DRIVE WITH " + name(keys, kActionForward) + " AND " + name(keys, kActionBackward) +
            ", TURN WITH " + name(keys, kActionTurnLeft) + " AND " + name(keys, kActionTurnRight) +
            ". THE LIGHT ARROW ON THE GROUND IS YOUR FRONT.",
        name(keys, kActionDropBomb) +
            " DROPS A BOMB. 3 SECONDS LATER ITS FLAMES RUN ABOUT TWO CAR LENGTHS: ONE STRAIGHT "
            "AHEAD OF YOUR CAR, TWO BACK TO ITS SIDES.",
        "DROP IT NOSE TO NOSE WITH A TARGET, THEN REVERSE STRAIGHT AWAY TO KEEP CLEAR.",
        "WITH THE REMOTE CONTROL ITEM YOUR BOMBS WAIT FOR " + name(keys, kActionRemote) + ".",
        "OPTIONS PAGE: CAMERA SMOOTH TURNS THE VIEW WITH YOUR CAR, HANDLING SLIDE LETS IT SLIDE "
        "ALONG WALLS.",
    };
    for (const std::string& p : paragraphs)
        addParagraph(p, lines, capacity - 1, &count);
    std::snprintf(lines[count++], kHowToPlayColumns + 1, "%s", kDismiss);
    return count;
}

void drawHowToPlay(const BitmapFont& font, const KeyMap& keys, int width, int height) {
    char lines[kHowToPlayCapacity][kHowToPlayColumns + 1];
    const int count = howToPlayLines(keys, lines, kHowToPlayCapacity);
    float rows = 0;
    // A text line takes one row and a blank one kParagraphGap rows.
    for (int i = 0; i < count; ++i)
        rows += lines[i][0] ? 1.0f : kParagraphGap;

    const float x0 = width * kMargin, x1 = width - x0;
    const float y0 = height * kMargin, y1 = height - y0;
    // Glyphs as large as fit: the widest line across, every row down, inside the panel's border.
    const float across = (x1 - x0) * 0.94f / kHowToPlayColumns;
    const float down = (y1 - y0) * 0.94f / (rows * kPitch);
    const float size = across < down ? across : down;
    // Centres a block of the full column width, so left-aligned lines stay inside the panel.
    const float left = (width - kHowToPlayColumns * size) / 2.0f;

    // Saves what the drawing changes. The matrices are pushed separately, and both are restored in
    // reverse order at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
                 GL_LINE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    panel(x0, y0, x1, y1);

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    // Glyph pixels below half opacity are discarded rather than blended.
    glAlphaFunc(GL_GEQUAL, 0.5f);
    font.bind();
    // Centres the whole text block of rows x kPitch x size vertically, starting one glyph size
    // below its top.
    float y = (height + rows * kPitch * size) / 2.0f - size;
    for (int i = 0; i < count; ++i) {
        if (!lines[i][0]) {
            y -= kParagraphGap * kPitch * size;
            continue;
        }
        if (isEdgeLine(i, count))
            glColor4f(1.0f, 0.85f, 0.35f, 1);
        else
            glColor4f(0.92f, 0.92f, 0.92f, 1);
        // The edge lines are centred on the window's middle; the rest start at left.
        if (isEdgeLine(i, count))
            drawFontLine(font, lines[i], width / 2.0f, y, size, true);
        else
            drawFontLine(font, lines[i], left, y, size, false);
        y -= kPitch * size;
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
