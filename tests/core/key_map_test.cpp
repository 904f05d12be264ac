// The game's keys: what a pressed key does, rebinding that refuses a key used twice, the names the
// menu shows and the settings file keeps, and a damaged settings file.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "font_text.h"
#include "key_map.h"

TEST(KeyMap, PressedKeysDoTheGamesActionsAndRebindingRefusesAKeyUsedTwice) {
    KeyMap keys;
    const KeyCode gameKeys[kActionCount] = {
        specialKey(GLUT_KEY_UP),    specialKey(GLUT_KEY_DOWN), specialKey(GLUT_KEY_LEFT),
        specialKey(GLUT_KEY_RIGHT), characterKey(' '),         characterKey('-'),
        characterKey('p'),          characterKey('w'),         characterKey('t')};
    for (int a = 0; a < kActionCount; ++a)
        EXPECT_EQ(keys.actionOf(gameKeys[a]), a) << actionDisplayName(static_cast<Action>(a));
    EXPECT_EQ(keys.actionOf(characterKey('P')), kActionFrameRate);
    EXPECT_TRUE(keys.bind(kActionDropBomb, characterKey('b')));
    EXPECT_EQ(keys.actionOf(characterKey('B')), kActionDropBomb);
    EXPECT_EQ(keys.actionOf(characterKey(' ')), kNoAction);
    const KeyMap before = keys;
    EXPECT_FALSE(keys.bind(kActionForward, characterKey('w')));    // the detail key
    EXPECT_FALSE(keys.bind(kActionRemote, characterKey('q')));     // leaves the game
    EXPECT_FALSE(keys.bind(kActionRemote, characterKey(27)));      // Escape
    EXPECT_FALSE(keys.bind(kActionChat, characterKey(13)));        // Enter sends in the lobby
    EXPECT_FALSE(keys.bind(kActionChat, specialKey(GLUT_KEY_UP))); // taken, and a lobby key
    EXPECT_TRUE(keys == before);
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
}
