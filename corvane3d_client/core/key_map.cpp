/*
 * Translates between window-system key codes, on-screen key names and settings-file key names, and
 * keeps the action-to-key bindings. Character keys are stored as their byte with letters
 * upper-cased, special keys as kSpecialKeyBase plus their number. Letters, digits and F1 to F12
 * get their names by arithmetic, and every other known key gets its names from the kNamedKeys
 * table. KeyMap holds one key per action in keys_, indexed by Action, and bind refuses a key
 * another action holds. formatKeySettings and parseKeySettings carry a map to and from
 * "key_<action>=<key name>" lines, and the parser reverts whatever would put one key on two
 * actions.
 */
#include "key_map.h"

#include <cstddef>

namespace {

// Special key numbers of the window system's special-key callbacks.
constexpr int kSpecialF1 = 1;
constexpr int kSpecialF12 = 12;
constexpr int kSpecialLeft = 100;
constexpr int kSpecialUp = 101;
constexpr int kSpecialRight = 102;
constexpr int kSpecialDown = 103;

// Backspace and Enter are named because keyBindable keeps them off the chat action.
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kEnter = 13;

// One key that is not a letter, digit or function key, with its menu name and its settings-file
// name; a key with no entry is unknown to known() and so never bindable.
struct NamedKey {
    KeyCode key;
    const char* display;
    const char* file;
};

const NamedKey kNamedKeys[] = {
    {kSpecialKeyBase + kSpecialLeft, "LEFT", "left"},
    {kSpecialKeyBase + kSpecialUp, "UP", "up"},
    {kSpecialKeyBase + kSpecialRight, "RIGHT", "right"},
    {kSpecialKeyBase + kSpecialDown, "DOWN", "down"},
    {kSpecialKeyBase + 104, "PAGE UP", "page-up"},
    {kSpecialKeyBase + 105, "PAGE DOWN", "page-down"},
    {kSpecialKeyBase + 106, "HOME", "home"},
    {kSpecialKeyBase + 107, "END", "end"},
    {kSpecialKeyBase + 108, "INSERT", "insert"},
    {kSpecialKeyBase + 112, "LEFT SHIFT", "left-shift"},
    {kSpecialKeyBase + 113, "RIGHT SHIFT", "right-shift"},
    {kSpecialKeyBase + 114, "LEFT CTRL", "left-ctrl"},
    {kSpecialKeyBase + 115, "RIGHT CTRL", "right-ctrl"},
    {kSpecialKeyBase + 116, "LEFT ALT", "left-alt"},
    {kSpecialKeyBase + 117, "RIGHT ALT", "right-alt"},
    {kBackspace, "BACKSPACE", "backspace"},
    {9, "TAB", "tab"},
    {kEnter, "ENTER", "enter"},
    {' ', "SPACE", "space"},
    {127, "DELETE", "delete"},
    {'!', "!", "exclamation"},
    {'"', "QUOTES", "quotes"},
    {'#', "HASH", "hash"},
    {'$', "DOLLAR", "dollar"},
    {'%', "PERCENT", "percent"},
    {'&', "AMPERSAND", "ampersand"},
    {'\'', "APOSTROPHE", "apostrophe"},
    {'(', "(", "left-paren"},
    {')', ")", "right-paren"},
    {'*', "ASTERISK", "asterisk"},
    {'+', "+", "plus"},
    {',', ",", "comma"},
    {'-', "MINUS", "minus"},
    {'.', ".", "period"},
    {'/', "SLASH", "slash"},
    {':', ":", "colon"},
    {';', "SEMICOLON", "semicolon"},
    {'<', "LESS", "less"},
    {'=', "EQUALS", "equals"},
    {'>', "GREATER", "greater"},
    {'?', "?", "question"},
    {'@', "AT", "at"},
    {'[', "LEFT BRACKET", "left-bracket"},
    {'\\', "BACKSLASH", "backslash"},
    {']', "RIGHT BRACKET", "right-bracket"},
    {'^', "CARET", "caret"},
    {'_', "UNDERSCORE", "underscore"},
    {'`', "BACKQUOTE", "backquote"},
    {'{', "LEFT BRACE", "left-brace"},
    {'|', "BAR", "bar"},
    {'}', "RIGHT BRACE", "right-brace"},
    {'~', "TILDE", "tilde"},
};

// Both tables are indexed by Action, so their order must follow the enum; kActionFileNames
// supplies the "<action>" part of each "key_<action>" line.
const char* const kActionNames[kActionCount] = {"FORWARD",    "BACKWARD",  "TURN LEFT",
                                                "TURN RIGHT", "DROP BOMB", "REMOTE",
                                                "FRAME RATE", "DETAIL",    "CHAT"};
const char* const kActionFileNames[kActionCount] = {
    "forward", "backward", "left", "right", "bomb", "remote", "framerate", "detail", "chat"};

// Also in Action order. The nine defaults are all different keys, so a freshly built or restored
// map never has one key twice.
const KeyCode kDefaultKeys[kActionCount] = {kSpecialKeyBase + kSpecialUp,
                                            kSpecialKeyBase + kSpecialDown,
                                            kSpecialKeyBase + kSpecialLeft,
                                            kSpecialKeyBase + kSpecialRight,
                                            ' ',
                                            '-',
                                            'P',
                                            'W',
                                            'T'};

// Its length, four, is written out in parseKeySettings' compare and substr calls.
const char* const kFilePrefix = "key_";

// Linear scan returning the first entry with that code, or null when there is none.
const NamedKey* namedKey(KeyCode key) {
    for (const NamedKey& k : kNamedKeys)
        if (k.key == key) return &k;
    return nullptr;
}

bool isLetter(KeyCode key) {
    return key >= 'A' && key <= 'Z';
}

bool isDigit(KeyCode key) {
    return key >= '0' && key <= '9';
}

bool isFunctionKey(KeyCode key) {
    // With kSpecialKeyBase 256 this is 257..268, that is F1..F12.
    return key >= kSpecialKeyBase + kSpecialF1 && key <= kSpecialKeyBase + kSpecialF12;
}

bool known(KeyCode key) {
    return isLetter(key) || isDigit(key) || isFunctionKey(key) || namedKey(key) != nullptr;
}

// Matches the file name, e.g. "left" gives kActionTurnLeft; any other text gives kNoAction.
Action actionNamed(const std::string& name) {
    for (int a = 0; a < kActionCount; ++a)
        if (name == kActionFileNames[a]) return static_cast<Action>(a);
    return kNoAction;
}

} // namespace

KeyCode characterKey(unsigned char c) {
    // 'w' becomes 'W' and '7' stays '7', so a keypress and a settings line name the same code.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return c;
}

KeyCode specialKey(int n) {
    return kSpecialKeyBase + n;
}

bool keyBindable(Action action, KeyCode key) {
    // Q is refused for every action, and an action outside 0..kActionCount-1 is never bindable.
    if (action < 0 || action >= kActionCount || !known(key) || key == 'Q') return false;
    if (action == kActionChat)
        return key != kSpecialKeyBase + kSpecialUp && key != kSpecialKeyBase + kSpecialDown &&
               key != kEnter && key != kBackspace;
    return true;
}

std::string keyDisplayName(KeyCode key) {
    // Letters are already upper-case, so 'W' shows as "W"; code 261 shows as "F5".
    if (isLetter(key) || isDigit(key)) return std::string(1, static_cast<char>(key));
    if (isFunctionKey(key)) return "F" + std::to_string(key - kSpecialKeyBase);
    const NamedKey* k = namedKey(key);
    return k ? k->display : "?";
}

std::string keyFileName(KeyCode key) {
    // Stored capitals are written in lower case, e.g. 'W' gives "w".
    if (isLetter(key)) return std::string(1, static_cast<char>(key - 'A' + 'a'));
    if (isDigit(key)) return std::string(1, static_cast<char>(key));
    if (isFunctionKey(key)) return "f" + std::to_string(key - kSpecialKeyBase);
    const NamedKey* k = namedKey(key);
    return k ? k->file : "";
}

KeyCode keyFromFileName(const std::string& name) {
    // Only lower-case letters match; "W" falls through to the table, whose file names are all
    // lower-case, and yields kNoKey.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && isDigit(name[0])) return name[0];
    // Accepts "f1" to "f12"; "f13" reaches the table and matches nothing.
    for (int n = kSpecialF1; n <= kSpecialF12; ++n)
        if (name == "f" + std::to_string(n)) return kSpecialKeyBase + n;
    for (const NamedKey& k : kNamedKeys)
        if (name == k.file) return k.key;
    return kNoKey;
}

const char* actionDisplayName(Action action) {
    return action >= 0 && action < kActionCount ? kActionNames[action] : "?";
}

KeyMap::KeyMap() {
    restoreDefaults();
}

// Returns the first matching action; bind keeps keys distinct, so at most one can match.
Action KeyMap::actionOf(KeyCode key) const {
    for (int a = 0; a < kActionCount; ++a)
        if (keys_[a] == key) return static_cast<Action>(a);
    return kNoAction;
}

KeyCode KeyMap::keyOf(Action action) const {
    return action >= 0 && action < kActionCount ? keys_[action] : kNoKey;
}

bool KeyMap::bind(Action action, KeyCode key) {
    if (!keyBindable(action, key)) return false;
    const Action holder = actionOf(key);
    // When holder is the action itself, rebinding its own key succeeds.
    if (holder != kNoAction && holder != action) return false;
    keys_[action] = key;
    return true;
}

void KeyMap::restoreDefaults() {
    for (int a = 0; a < kActionCount; ++a)
        keys_[a] = kDefaultKeys[a];
}

bool KeyMap::operator==(const KeyMap& other) const {
    for (int a = 0; a < kActionCount; ++a)
        if (keys_[a] != other.keys_[a]) return false;
    return true;
}

std::string formatKeySettings(const KeyMap& map) {
    std::string out;
    // The default map's first line is "key_forward=up"; nine lines in Action order.
    for (int a = 0; a < kActionCount; ++a)
        out += kFilePrefix + std::string(kActionFileNames[a]) + "=" +
               keyFileName(map.keyOf(static_cast<Action>(a))) + "\n";
    return out;
}

void parseKeySettings(const std::string& text, KeyMap* map) {
    // wanted starts from the current bindings; fromText marks the actions the text changed.
    KeyCode wanted[kActionCount];
    bool fromText[kActionCount] = {};
    for (int a = 0; a < kActionCount; ++a)
        wanted[a] = map->keys_[a];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A last line without '\n' is still read; start then passes the size and ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // Because '=' is not among the prefix's four characters, a line passing this test has eq
        // of at least 4. "key_bomb=space" gives action "bomb" and key ' '.
        if (eq == std::string::npos || line.compare(0, 4, kFilePrefix) != 0) continue;
        const Action a = actionNamed(line.substr(4, eq - 4));
        const KeyCode key = keyFromFileName(line.substr(eq + 1));
        if (a == kNoAction || !keyBindable(a, key)) continue;
        wanted[a] = key;
        fromText[a] = true;
    }
    // Every action the text gave a key that another action also ends up with keeps its own; that
    // may free or take keys again, so repeat until no key is used twice (at worst nothing moved).
    for (bool clash = true; clash;) {
        // Each pass either reverts at least one text-set action and clears its flag, or ends the
        // loop, so there are at most kActionCount + 1 passes. Swapping "key_forward=down" with
        // "key_backward=up" clashes with nothing and both stay; "key_chat=w" while detail holds W
        // reverts chat.
        clash = false;
        bool revert[kActionCount] = {};
        // All reverts are found before any is applied, so when two text-set actions want the same
        // key both fall back in the same pass.
        for (int a = 0; a < kActionCount; ++a)
            for (int b = 0; b < kActionCount; ++b)
                if (a != b && fromText[a] && wanted[a] == wanted[b]) revert[a] = true;
        for (int a = 0; a < kActionCount; ++a)
            if (revert[a]) {
                wanted[a] = map->keys_[a];
                fromText[a] = false;
                clash = true;
            }
    }
    for (int a = 0; a < kActionCount; ++a)
        map->keys_[a] = wanted[a];
}
