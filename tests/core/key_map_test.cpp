// The game's keys: what a pressed key does, rebinding that refuses a key used twice, the names the
// menu shows and the settings file keeps, and a damaged settings file.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "font_text.h"
#include "key_map.h"

TEST(KeyMap, PressedKeysDoTheGamesActionsAndRebindingRefusesAKeyUsedTwice) {
    KeyMap keys;
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_UP)), kActionForward);
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_DOWN)), kActionBackward);
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_LEFT)), kActionTurnLeft);
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_RIGHT)), kActionTurnRight);
    EXPECT_EQ(keys.actionOf(characterKey(' ')), kActionDropBomb);
    EXPECT_EQ(keys.actionOf(characterKey('-')), kActionRemote);
    for (unsigned char c : {'p', 'P'})
        EXPECT_EQ(keys.actionOf(characterKey(c)), kActionFrameRate);
    EXPECT_EQ(keys.actionOf(characterKey('w')), kActionDetail);
    EXPECT_EQ(keys.actionOf(characterKey('t')), kActionChat);
    EXPECT_EQ(keys.actionOf(characterKey('x')), kNoAction);
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_F1)), kNoAction);

    EXPECT_TRUE(keys.bind(kActionDropBomb, characterKey('b')));
    EXPECT_EQ(keys.actionOf(characterKey('B')), kActionDropBomb);
    EXPECT_EQ(keys.actionOf(characterKey(' ')), kNoAction);
    EXPECT_TRUE(keys.bind(kActionForward, specialKey(GLUT_KEY_UP))); // its own key again
    const KeyMap before = keys;
    EXPECT_FALSE(keys.bind(kActionForward, characterKey('w')));    // the detail key
    EXPECT_FALSE(keys.bind(kActionRemote, characterKey('q')));     // leaves the game
    EXPECT_FALSE(keys.bind(kActionRemote, characterKey(27)));      // Escape
    EXPECT_FALSE(keys.bind(kActionChat, characterKey(13)));        // Enter sends in the lobby
    EXPECT_FALSE(keys.bind(kActionChat, specialKey(GLUT_KEY_UP))); // taken, and a lobby key
    EXPECT_TRUE(keys == before);
    EXPECT_TRUE(keys.bind(kActionRemote, specialKey(GLUT_KEY_F5)));
    EXPECT_EQ(keyDisplayName(keys.keyOf(kActionRemote)), "F5");
}

TEST(KeyMap, EveryBindableKeyHasAFontNameAndAFileNameThatReadsBack) {
    int bindable = 0;
    for (KeyCode key = 0; key < 2 * kSpecialKeyBase; ++key) {
        if (!keyBindable(kActionDropBomb, key)) continue;
        ++bindable;
        const std::string shown = keyDisplayName(key);
        for (char c : shown)
            EXPECT_TRUE(isFontText(c)) << shown;
        EXPECT_EQ(keyFromFileName(keyFileName(key)), key) << keyFileName(key);
    }
    EXPECT_GT(bindable, 90); // letters, digits, signs, arrows, function and modifier keys
}

TEST(KeyMap, SettingsLinesSwapKeysAndADamagedEntryKeepsItsKey) {
    KeyMap keys;
    parseKeySettings("sound=on\nkey_bomb=w\r\nkey_detail=space\nkey_forward=f5\n"
                     "key_remote=nonsense\nkey_chat=enter\nkey_left=q\nkey_right=\n"
                     "key_framerate=x\nkey_backward=x\nkey_=a\nkey_turbo=z\n",
                     &keys);
    EXPECT_EQ(keys.actionOf(characterKey('W')), kActionDropBomb);
    EXPECT_EQ(keys.actionOf(characterKey(' ')), kActionDetail);
    EXPECT_EQ(keys.actionOf(specialKey(GLUT_KEY_F5)), kActionForward);
    KeyMap defaults;
    for (Action a : {kActionRemote, kActionChat, kActionTurnLeft, kActionTurnRight,
                     kActionFrameRate, kActionBackward})
        EXPECT_EQ(keys.keyOf(a), defaults.keyOf(a)) << actionDisplayName(a);
    // What the file keeps reads back whole, swaps included.
    KeyMap back;
    parseKeySettings(formatKeySettings(keys), &back);
    EXPECT_TRUE(back == keys) << formatKeySettings(back);
}
