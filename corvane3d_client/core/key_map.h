// Which key does what in a game: every player action bound to one key, each key to at most one
// action, with the names the screen shows and the settings file keeps.
#pragma once

#include <cstdint>
#include <string>

enum Action : int32_t {
    kActionForward = 0,
    kActionBackward,
    kActionTurnLeft,
    kActionTurnRight,
    kActionDropBomb,
    kActionRemote,
    kActionFrameRate,
    kActionDetail,
    kActionChat,
    kActionCount,
    kNoAction = -1
};

// A key as the window system reports it: 0..255 a character key (letters always upper-case),
// kSpecialKeyBase + n the special key n (arrows, function keys, ...); kNoKey for none.
using KeyCode = int32_t;
constexpr KeyCode kNoKey = -1;
constexpr KeyCode kSpecialKeyBase = 256;

// The key of character c from the keyboard callback; a lower-case letter gives its capital.
KeyCode characterKey(unsigned char c);
// The key of special key number n from the special-key callbacks.
KeyCode specialKey(int n);
// True when key may be bound to an action: Escape and Q (leaving the game) and unknown keys may
// not; the chat key, typed in the lobby, may not be a key the lobby page uses (up, down, Enter,
// Backspace).
bool keyBindable(Action action, KeyCode key);
// The key's name in the menu font's characters ("UP", "SPACE", "MINUS", "W", "F5"); "?" for a
// key that has none.
std::string keyDisplayName(KeyCode key);
// The key's name in the settings file ("up", "space", "minus", "w", "f5"); empty for none.
std::string keyFileName(KeyCode key);
// The key named name in the settings file, or kNoKey when no bindable key has that name.
KeyCode keyFromFileName(const std::string& name);
// The action's name in the menu font's characters ("FORWARD", "DROP BOMB"); "?" out of range.
const char* actionDisplayName(Action action);

class KeyMap {
  public:
    // The game's own keys: arrows drive and turn, space drops a bomb, minus sets off remote bombs,
    // P shows the frame rate, W cycles the detail, T talks in the lobby.
    KeyMap();

    // The action key is bound to, kNoAction when none.
    Action actionOf(KeyCode key) const;
    // The key bound to action, kNoKey out of range.
    KeyCode keyOf(Action action) const;
    // Binds action to key and returns true; returns false and changes nothing when the key is not
    // bindable for it or is already bound to another action. Binding an action's own key again is
    // true.
    bool bind(Action action, KeyCode key);
    // Every action back on its own key.
    void restoreDefaults();

    bool operator==(const KeyMap& other) const;
    bool operator!=(const KeyMap& other) const { return !(*this == other); }

  private:
    friend void parseKeySettings(const std::string& text, KeyMap* map);
    KeyCode keys_[kActionCount];
};

// The settings file's lines for map, one "key_<action>=<key name>" line per action.
std::string formatKeySettings(const KeyMap& map);
// Reads the "key_<action>=<key name>" lines of a settings file's text over map, ignoring every
// other line. An unknown name, an unbindable key, or a key the result would use twice keeps that
// action's binding, so map stays a valid map whatever the text holds; a swap of two keys written by
// formatKeySettings reads back as the swap.
void parseKeySettings(const std::string& text, KeyMap* map);
