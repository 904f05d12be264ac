// The settings file: parsing that trusts no damaged line, the path under XDG_CONFIG_HOME, and a
// run that restores the file, takes command-line options for that run only and saves changes
// without replacing a file it could not read or a link to one kept elsewhere.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "command_line.h"
#include "globals.h"
#include "saved_settings.h"
#include "settings.h"
#include "support/media_files.h"

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

Settings unusual() {
    Settings s;
    s.sound = 0;
    s.display = 2;
    s.details = 0;
    s.camera = 1;
    s.handling = 1;
    s.opponents = 2;
    copyText(s.nick, "ACE7", sizeof s.nick);
    copyText(s.server, "192.168.1.10", sizeof s.server);
    return s;
}

// Points XDG_CONFIG_HOME at a scratch folder for the test's lifetime.
class ConfigHome : public ::testing::Test {
  protected:
    // Each test's settingsPath() lands under this scratch folder, because the third argument of
    // setenv overwrites any XDG_CONFIG_HOME already set. The folders themselves are made later, by
    // restoreFrom or by a save.
    void SetUp() override { setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1); }
    void TearDown() override {
        // Saving stays armed after restoreSavedSettings: later saves in this process must fail.
        setenv("XDG_CONFIG_HOME", "/dev/null/corvane3d-test", 1);
        // These reset the globals that restoreSavedSettings and the tests write, so the next test
        // starts from the same values.
        detailLevel = 2;
        cameraMode = 0;
        handlingMode = 0;
        opponentLevel = 0;
        copyText(nickName, "CORVANE", sizeof nickName);
        serverAddress[0] = '\0';
        windowWidth = 320;
        windowHeight = 256;
    }
    // This is the path that settingsPath() must give under the scratch XDG_CONFIG_HOME, as
    // PathFollowsXdgThenHome checks.
    std::string file() const { return dir_.path() + "/config/corvane3d/settings"; }
    // Writes text as the settings file and restores the run's settings from it.
    void restoreFrom(const std::string& text) {
        ::mkdir((dir_.path() + "/config").c_str(), 0700);
        ::mkdir((dir_.path() + "/config/corvane3d").c_str(), 0700);
        // The file must exist before restoreSavedSettings runs, since the restore reads it once.
        writeFile(file(), text);
        restoreSavedSettings();
    }

    testmedia::ScratchDir dir_;
};

} // namespace

// The round trip catches any field that formatting or parsing drops. The literal below also fixes
// the exact default text and the order of its keys.
TEST(SettingsText, EverySettingSurvivesTheFile) {
    Settings s = unusual();
    Settings back;
    parseSettings(formatSettings(s), &back);
    EXPECT_TRUE(back == s) << formatSettings(back);
    EXPECT_EQ(formatSettings(Settings()), "sound=on\ndisplay=320x256\ndetails=high\n"
                                          "camera=classic\nhandling=classic\nopponents=parked\n"
                                          "nick=CORVANE\nserver=\n");
}

// Each damaged line is refused: an unknown camera value, details out of range, a line with no '=',
// a lower-case nick, a nick that is too long, a display size not offered, a server with ';', an
// empty value, a line with no key, spaces around '=', an unknown key, and control bytes.
// "handling=slide\r\n" still counts despite its CR, and the last nick counts without a newline, so
// only handling and nick differ from the defaults.
TEST(SettingsText, DamagedLinesAreIgnoredAndGoodOnesKept) {
    Settings s;
    parseSettings("camera=wobbly\ndetails=9\nsound\nnick=lower\nnick=TOOLONGNICKNAME123\n"
                  "display=1024x768\nserver=1.2.3.4;rm -rf\nopponents=\nhandling=slide\r\n"
                  "=smooth\ncamera = smooth\nunknown=1\n\x01\xff\nnick=BOB",
                  &s);
    Settings expected;
    expected.handling = 1;
    copyText(expected.nick, "BOB", sizeof expected.nick);
    EXPECT_TRUE(s == expected) << formatSettings(s);
}

// Trace of settingsToKeep(now, start, file): nick GUEST and details 2 came from the command line
// and are unchanged since start, so the file's ACE7 and 0 are kept. Camera was changed during the
// run, so its 0 is kept. Once details moves from 2 to 1 during the run, 1 is kept.
TEST(SettingsText, CommandLineValuesLastForTheirRunOnly) {
    Settings file = unusual();
    Settings start = file;
    copyText(start.nick, "GUEST", sizeof start.nick); // -nick GUEST
    start.details = 2;                                // -details 2
    Settings now = start;
    now.camera = 0; // changed in the options page
    Settings kept = settingsToKeep(now, start, file);
    EXPECT_STREQ(kept.nick, "ACE7");
    EXPECT_EQ(kept.details, 0);
    EXPECT_EQ(kept.camera, 0);
    now.details = 1;
    EXPECT_EQ(settingsToKeep(now, start, file).details, 1);
}

TEST_F(ConfigHome, PathFollowsXdgThenHome) {
    EXPECT_EQ(settingsPath(), file());
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // With HOME unset or relative, the fallback path is not checked.
    if (home && home[0] == '/') {
        EXPECT_EQ(settingsPath(), std::string(home) + "/.config/corvane3d/settings");
    }
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    // rfind(x, 0) tests for a prefix, so this passes only when the relative folder does not start
    // the path.
    EXPECT_NE(settingsPath().rfind("relative", 0), 0u) << "a relative XDG folder is not used";
}

TEST_F(ConfigHome, SaveMakesTheFoldersAndLoadReadsItBack) {
    Settings s;
    // A missing file returns false and leaves the Settings untouched.
    EXPECT_FALSE(loadSettingsFile(file(), &s)) << "no file yet";
    EXPECT_TRUE(s == Settings());
    ASSERT_TRUE(saveSettingsFile(file(), unusual()));
    ASSERT_TRUE(loadSettingsFile(file(), &s));
    EXPECT_TRUE(s == unusual());
    // /dev/null is not a folder, so the folders cannot be made and the save fails.
    EXPECT_FALSE(saveSettingsFile("/dev/null/corvane3d/settings", unusual()));
    // The camera line sits after 200000 bytes, so camera stays 0 if the loader stops early.
    writeFile(file(), std::string(200000, 'x') + "\ncamera=smooth\n");
    Settings big;
    loadSettingsFile(file(), &big);
    EXPECT_EQ(big.camera, 0) << "an oversized file is not read to its end";
}

TEST_F(ConfigHome, ARunRestoresTheFileAndSavesOnlyItsOwnChanges) {
    restoreFrom("display=640x480\ndetails=low\ncamera=smooth\nnick=ACE\nserver=10.1.1\n");
    EXPECT_EQ(windowWidth, 640);
    EXPECT_EQ(windowHeight, 480);
    EXPECT_EQ(detailLevel, 0);
    EXPECT_EQ(cameraMode, 1);
    EXPECT_STREQ(nickName, "ACE");
    EXPECT_STREQ(serverAddress, "10.1.1");
    // The restored file has no sound line, so the default is wanted.
    EXPECT_TRUE(savedSoundWanted());

    char a0[] = "client", a1[] = "-nick", a2[] = "GUEST";
    char* argv[] = {a0, a1, a2};
    CommandLine options;
    ASSERT_TRUE(parseCommandLine(3, argv, &options));
    // This takes the start snapshot after the command line has applied GUEST. saveSettingsNow
    // compares against this snapshot to decide what changed.
    noteRunSettings();
    const std::string before = testmedia::readText(file());
    saveSettingsNow();
    EXPECT_EQ(testmedia::readText(file()), before) << "nothing changed: the file is left alone";

    // Only handling changed during the run, so the saved file takes it. Nick, details and camera
    // come back as the file had them.
    handlingMode = 1;
    saveSettingsNow();
    Settings s;
    ASSERT_TRUE(loadSettingsFile(file(), &s));
    EXPECT_EQ(s.handling, 1);
    EXPECT_STREQ(s.nick, "ACE") << "the command-line nick was for this run only";
    EXPECT_EQ(s.details, 0);
    EXPECT_EQ(s.camera, 1);
}

// The levels are written by name: hard is read as 2 and 1 is written as easy.
TEST_F(ConfigHome, TheOpponentsChoiceIsRestoredAndSaved) {
    restoreFrom("opponents=hard\n");
    EXPECT_EQ(opponentLevel, 2);
    noteRunSettings();
    opponentLevel = 1;
    saveSettingsNow();
    EXPECT_NE(testmedia::readText(file()).find("opponents=easy\n"), std::string::npos);
    restoreFrom("opponents=fierce\n");
    EXPECT_EQ(opponentLevel, 0) << "an unknown level leaves the parked targets";
}

TEST_F(ConfigHome, AFileThisUserCannotReadIsNeverReplaced) {
    restoreFrom("camera=smooth\nnick=ACE\nserver=10.0.0.1\n");
    // Root reads any file: then the run is another user's, in a folder of its own.
    for (const std::string& folder : {dir_.path(), dir_.path() + "/config"})
        ::chmod(folder.c_str(), 0755);
    ::chown((dir_.path() + "/config/corvane3d").c_str(), 65534, 65534);
    ::chmod(file().c_str(), 0);
    // The privilege drop happens in a forked child, so the test process keeps its own ids.
    const pid_t child = fork();
    if (child == 0) {
        // Exit code 2 means the child either could not drop root or can still read the file.
        // Either way the parent skips the test.
        if ((geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                                setresuid(65534, 65534, 65534) != 0)) ||
            access(file().c_str(), R_OK) == 0)
            _exit(2);
        restoreSavedSettings();
        handlingMode = 1;
        saveSettingsNow();
        // The child exits 0 only when the save was refused with this message.
        _exit(std::string(settingsProblem()) == "SETTINGS NOT SAVED: PERMISSION DENIED" ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the options page says why nothing was saved";
    ::chmod(file().c_str(), 0600);
    // The file is made readable again only to check that its bytes are unchanged.
    EXPECT_EQ(testmedia::readText(file()), "camera=smooth\nnick=ACE\nserver=10.0.0.1\n");
}

TEST_F(ConfigHome, ALinkedFileIsUpdatedWhereItLivesAndStaysLinked) {
    namespace fs = std::filesystem;
    const std::string dotfiles = dir_.path() + "/dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(dir_.path() + "/config/corvane3d");
    writeFile(dotfiles + "/settings", "nick=ACE\n");
    // The relative target resolves from config/corvane3d up two levels, which reaches
    // dir_/dotfiles/settings.
    fs::create_symlink("../../dotfiles/settings", file());
    // The restore reads through the link, which gives nick ACE for the saved text.
    restoreSavedSettings();
    noteRunSettings();
    handlingMode = 1;
    saveSettingsNow();
    EXPECT_TRUE(fs::is_symlink(file())) << "the link was replaced by a plain file";
    EXPECT_NE(testmedia::readText(dotfiles + "/settings")
                  .find("handling=slide\nopponents=parked\nnick=ACE\n"),
              std::string::npos);
}
