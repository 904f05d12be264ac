/*
 * Keeps the settings file and the client's globals in step. restoreSavedSettings loads the file
 * into the globals, remembers it as the synced baseline and arms saving. noteRunSettings may then
 * move the baseline to the run's own values. saveSettingsNow writes only when the current globals
 * differ from the baseline, passing both to updateSettingsFile. On failure it keeps a font-ready
 * message in problem.
 */
#include "saved_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "font_text.h"
#include "globals.h"
#include "menu.h"
#include "settings.h"
#include "sound.h"

namespace {

// Window sizes indexed by displayIndex.
const int32_t kDisplaySizes[3][2] = {{320, 256}, {640, 480}, {800, 600}};

// False until restoreSavedSettings runs: until then saves do nothing and sound counts as wanted.
bool armed = false;
Settings fromFile;
// The settings as this run started or last saved them: what differs from these is this run's.
Settings synced;
// Why the last save failed, as the options page shows it; empty after a save that worked.
char problem[48] = "";

Settings capture() {
    Settings s;
    // Records whether sound is actually running, not merely whether it was requested.
    s.sound = gSound && gSound->isInitialised() ? 1 : 0;
    s.display = displayIndex;
    s.details = detailLevel;
    s.camera = cameraMode;
    s.handling = handlingMode;
    s.opponents = opponentLevel;
    copyText(s.nick, nickName, sizeof s.nick);
    copyText(s.server, serverAddress, sizeof s.server);
    return s;
}

} // namespace

void restoreSavedSettings() {
    fromFile = Settings();
    std::string why;
    const std::string path = settingsPath();
    if (!loadSettingsFile(path, &fromFile, &why) && !why.empty())
        std::fprintf(stderr, "%s: %s: using the default settings and leaving the file as it is\n",
                     path.c_str(), why.c_str());
    synced = fromFile;
    problem[0] = '\0';
    armed = true;
    displayIndex = fromFile.display;
    // Relies on the loaded display index being 0, 1 or 2.
    windowWidth = kDisplaySizes[displayIndex][0];
    windowHeight = kDisplaySizes[displayIndex][1];
    detailLevel = fromFile.details;
    cameraMode = fromFile.camera;
    handlingMode = fromFile.handling;
    opponentLevel = fromFile.opponents;
    copyText(nickName, fromFile.nick, sizeof nickName);
    copyText(serverAddress, fromFile.server, sizeof serverAddress);
}

bool savedSoundWanted() {
    return !armed || fromFile.sound != 0;
}

void noteRunSettings() {
    synced = capture();
}

void saveSettingsNow() {
    if (!armed) return;
    const Settings now = capture();
    // With nothing changed nothing is written, and any earlier problem stays shown.
    if (now == synced) return;
    std::string why;
    if (updateSettingsFile(settingsPath(), now, synced, &why)) {
        synced = now;
        problem[0] = '\0';
        return;
    }
    const std::string line = "SETTINGS NOT SAVED: " + why;
    char shown[sizeof problem];
    toFontText(line.c_str(), shown, sizeof shown);
    // A failure identical to the one already shown, after font conversion and truncation to 48
    // bytes, is not repeated on stderr.
    if (std::strcmp(shown, problem) == 0) return;
    std::memcpy(problem, shown, sizeof problem);
    std::fprintf(stderr, "%s: %s\n", settingsPath().c_str(), line.c_str());
}

const char* settingsProblem() {
    return problem;
}
