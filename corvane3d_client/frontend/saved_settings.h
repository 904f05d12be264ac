// The link between the settings file and the running client: start-up restores the saved settings
// into the globals, and every change made in the menu (or by quitting) is written back.
#pragma once

// Reads the settings file into the globals (nick, server, detail level, camera, handling,
// opponents, display size and the wish for sound) and arms saving. A missing file leaves the
// defaults in place without a word; an unreadable one leaves them with a line on stderr.
void restoreSavedSettings();
// Whether the restored settings ask for sound (true when nothing was restored).
bool savedSoundWanted();
// Takes the settings as the run starts (after the command line) as the values that belong to this
// run only: settings still at these values when saving keep what the file has.
void noteRunSettings();
// Writes the settings this run changed since it started or last saved, leaving the others as the
// file has them; does nothing before restoreSavedSettings. A save that fails says why once on
// stderr and in settingsProblem.
void saveSettingsNow();
// "SETTINGS NOT SAVED: <REASON>" in the font's characters while the last save failed, else "".
const char* settingsProblem();
