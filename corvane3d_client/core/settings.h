// The settings kept between runs: a small "key=value" text file under the user's configuration
// folder, read at start-up and written when a setting changes.
#pragma once

#include <cstdint>
#include <string>

struct Settings {
    uint8_t sound = 1;
    int32_t display = 0; // 0 = 320 x 256, 1 = 640 x 480, 2 = 800 x 600
    int32_t details = 2;
    int32_t camera = 0;
    int32_t handling = 0;
    int32_t opponents = 0;
    char nick[256] = "CORVANE";
    char server[256] = "";
};

bool operator==(const Settings& a, const Settings& b);
inline bool operator!=(const Settings& a, const Settings& b) {
    return !(a == b);
}

// Applies every well-formed line of text over s; unknown keys, values out of range and lines
// without "=" are skipped, so a damaged file never yields a value the menu could not produce.
void parseSettings(const std::string& text, Settings* s);
// The file text for s, one "key=value" line per setting; parseSettings reads it back unchanged.
std::string formatSettings(const Settings& s);
// $XDG_CONFIG_HOME/corvane3d/settings, else $HOME/.config/corvane3d/settings; empty when neither
// variable is set.
std::string settingsPath();
// Reads the file at path (a symbolic link is followed) over s; false (s untouched) when it is
// missing, or when it cannot be read, is not a regular file or is far too large to be one: then
// *why (when given) says so in upper case, and is left empty for a file that is just missing.
// Never blocks on a FIFO or a device in the file's place.
bool loadSettingsFile(const std::string& path, Settings* s, std::string* why = nullptr);
// Writes s to path, creating the folders; see updateSettingsFile, with every setting counted as
// changed.
bool saveSettingsFile(const std::string& path, const Settings& s, std::string* why = nullptr);
// Writes the settings in now that differ from before into the file at path, every other setting
// keeping the value the file holds at this moment (another client may have saved since). The file
// is re-read under a lock on its folder; a symbolic link is followed and its target replaced
// through a new file in the target's folder, flushed to the disk before and after the rename. A
// file that cannot be read or is not a regular file is never replaced: false, with *why saying
// why in upper case. Nothing is written when the file already holds the result.
bool updateSettingsFile(const std::string& path, const Settings& now, const Settings& before,
                        std::string* why = nullptr);
// What to write after a run that started from atStart (the file's values with the command line
// over them): each setting still at its start value keeps the file's value, so a command-line
// option lasts for its run only; a setting changed during the run is kept.
Settings settingsToKeep(const Settings& now, const Settings& atStart, const Settings& fromFile);
