// The settings file through the real client: a damaged file gives up only its bad lines, a
// command-line nick lasts for its run, options changed in the menu are written, the next start
// comes back with them, two clients running at once keep each other's changes, and a FIFO in the
// file's place neither holds up the start nor is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/media_files.h"
#include "x_client.h"

TEST(SavedSettings, SurviveARestartOfTheRealClientWithoutTheRunsOwnOptions) {
    if (!std::getenv("DISPLAY") || !e2e::sh("command -v xdotool >/dev/null"))
        GTEST_SKIP() << "needs X and xdotool";
    testmedia::ScratchDir dir;
    const std::string config = dir.path() + "/config";
    const std::string file = config + "/corvane3d/settings";
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/corvane3d").c_str(), 0700);
    std::ofstream(file) << "display=640x480\ndetails=9\ncamera=wobbly\nnick=lower\nnick=ZED9\n"
                           "\x01\xfe garbage\nserver=10.0.0.1;reboot\nopponents=hard\n";
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config};
    {
        e2e::Client client("FIRST", {"-nosound", "-nick", "GUEST"}, 0, env);
        EXPECT_EQ(client.size(), "640x480") << "the window size comes from the file";
        client.keys("Down Down Return");      // OPTIONS
        client.keys("Down Down Down Return"); // CAMERA: SMOOTH
        client.keys("Down Return");           // HANDLING: SLIDE
        client.keys("Down Down Return");      // MAIN
        client.keys("Escape");
        EXPECT_EQ(client.proc().waitExit(5000), 1);
    }
    EXPECT_EQ(testmedia::readText(file), "sound=on\ndisplay=640x480\ndetails=high\ncamera=smooth\n"
                                         "handling=slide\nopponents=hard\nnick=ZED9\nserver=\n")
        << "good lines kept, damaged ones dropped, the command-line nick not written";
    {
        e2e::Client second("SECOND", {"-nosound"}, 0, env);
        e2e::Client third("THIRD", {"-nosound"}, 360, env);
        EXPECT_EQ(second.size(), "640x480");
        second.keys("Down Down Return Down Down Down Return");     // CAMERA: SMOOTH to CLASSIC
        third.keys("Down Down Return Down Down Down Down Return"); // HANDLING: SLIDE to CLASSIC
        second.keys("Escape");
        third.keys("Escape");
        EXPECT_EQ(second.proc().waitExit(5000), 1);
        EXPECT_EQ(third.proc().waitExit(5000), 1);
    }
    EXPECT_EQ(testmedia::readText(file), "sound=on\ndisplay=640x480\ndetails=high\ncamera=classic\n"
                                         "handling=classic\nopponents=hard\nnick=ZED9\nserver=\n")
        << "each of two clients running at once keeps the other's change";
}

TEST(SavedSettings, AFifoInThePlaceOfTheFileNeitherHoldsUpTheStartNorIsReplaced) {
    if (!std::getenv("DISPLAY") || !e2e::sh("command -v xdotool >/dev/null"))
        GTEST_SKIP() << "needs X and xdotool";
    testmedia::ScratchDir dir;
    const std::string file = dir.path() + "/config/corvane3d/settings";
    ASSERT_TRUE(e2e::sh("mkdir -p '" + dir.path() + "/config/corvane3d' && mkfifo '" + file + "'"));
    e2e::Client client("FIFO", {"-nosound"}, 0, {"XDG_CONFIG_HOME=" + dir.path() + "/config"});
    client.keys("Down Down Return Down Down Down Return Escape"); // OPTIONS, CAMERA, quit
    EXPECT_EQ(client.proc().waitExit(5000), 1);
    EXPECT_NE(client.proc().err().find("SETTINGS NOT SAVED: NOT A REGULAR FILE\n"),
              std::string::npos)
        << client.proc().err();
    struct stat st;
    EXPECT_TRUE(::lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}
