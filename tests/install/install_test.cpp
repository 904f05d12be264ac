// The install rules: a staged `cmake --install` holds the programs, data/, the desktop entry, the
// icon and the systemd unit with the prefix's paths, and the installed client finds its data; the
// Debian package built from the same rules holds the same under /usr, with a machine-readable
// copyright file and a unit systemd rates as exposed no more than 2.5.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"

namespace {

// Build directory fixed at compile time; both tests install or package from it, so the project
// must already be built there.
const std::string kBuild = CORVANE_BUILD_DIR;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so the checks
// after it fail on content instead of crashing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// stat follows symlinks, so a link to a regular file counts; directories and missing paths do not.
bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs a shell command line; returns its standard output, or "" with *ok false on failure.
std::string run(const std::string& command, bool* ok) {
    // The command goes through the shell. *ok is written on every path, so a flag left over from
    // an earlier call is always replaced.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *ok = pclose(p) == 0;
    return out;
}

// Gives each test its own fresh directory under /tmp and removes it afterwards.
class Staged : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array,
        // not a literal.
        char dir[] = "/tmp/corvane_install_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        stage = dir;
    }
    void TearDown() override {
        bool ok = true;
        // The result of the removal is ignored. The single quotes keep the path one shell word.
        run("rm -rf '" + stage + "'", &ok);
    }
    std::string stage;
};

} // namespace

TEST_F(Staged, InstallPlacesEveryFileAndTheClientFindsItsData) {
    bool ok = true;
    std::string log = run(
        "DESTDIR='" + stage + "' cmake --install '" + kBuild + "' --prefix /opt/corvane 2>&1", &ok);
    ASSERT_TRUE(ok) << log;
    const std::string root = stage + "/opt/corvane";
    for (const char* f : {"/bin/corvane3d_client", "/bin/corvane3d_server",
                          "/share/corvane3d/data/font.png", "/share/corvane3d/data/intro.s3m",
                          "/share/corvane3d/data/flame31.png", "/share/doc/corvane3d/README.md"})
        EXPECT_TRUE(isFile(root + f)) << f;
    EXPECT_FALSE(isFile(root + "/share/corvane3d/data/.stamp"));

    std::string icon = readFile(root + "/share/icons/hicolor/128x128/apps/corvane3d.png");
    ASSERT_GT(icon.size(), 24u);
    // A PNG starts with byte 0x89 and then "PNG". The size check above keeps both substr calls
    // inside the data.
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    // Bytes 16 to 23 are the big-endian width and height from IHDR; 0x80 is 128.
    EXPECT_EQ(icon.substr(16, 8), std::string("\0\0\0\x80\0\0\0\x80", 8)); // 128 x 128

    std::string desktop = readFile(root + "/share/applications/corvane3d.desktop");
    // The newlines on both sides make this match one whole line, so a longer path or a prefixed
    // key would not pass.
    EXPECT_NE(desktop.find("\nExec=/opt/corvane/bin/corvane3d_client\n"), std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("\nIcon=corvane3d\n"), std::string::npos);
    std::string unit = readFile(root + "/lib/systemd/system/corvane3d-server.service");
    EXPECT_NE(unit.find("\nExecStart=/opt/corvane/bin/corvane3d_server\n"), std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nKillSignal=SIGINT\n"), std::string::npos);
    EXPECT_NE(unit.find("\nWantedBy=multi-user.target\n"), std::string::npos);

    // Every file check has already run, so a skip here loses only the client launch.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the installed client";
    // Started from a directory without data/, with sound on so that a missing sample would say so.
    testproc::Child client(root + "/bin/corvane3d_client", {"-nick", "Installed"});
    // Waits up to 20000 ms for the loading banner; on timeout both streams are shown.
    ASSERT_TRUE(client.waitForOutput("Loading .....\n\n", 20000)) << client.out() << client.err();
    // readlink does not add a terminator, so the zeroed buffer and the size minus one keep cwd
    // terminated.
    char cwd[PATH_MAX] = {};
    ssize_t n =
        readlink(("/proc/" + std::to_string(client.pid()) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    // The client must have moved into the share directory that holds data/.
    EXPECT_EQ(std::string(cwd), root + "/share/corvane3d");
    client.signal(SIGTERM);
    client.waitExit();
    // Output is checked only after the exit, so everything the client printed is included.
    EXPECT_EQ(client.out().find("not found"), std::string::npos) << client.out();
    EXPECT_EQ(client.err().find("not found"), std::string::npos) << client.err();
}

TEST_F(Staged, TheDebianPackageHoldsTheSameUnderUsr) {
    bool ok = true;
    // -B writes the package into the stage, which is where the .deb path below points.
    std::string log = run("cd '" + stage + "' && cpack -G DEB --config '" + kBuild +
                              "/CPackConfig.cmake' -B '" + stage + "' 2>&1",
                          &ok);
    ASSERT_TRUE(ok) << log;
    const std::string deb = stage + "/corvane3d_1.0.0_amd64.deb";
    // dpkg-deb -c lists entries with a leading "./". Each is matched with its newline, so a longer
    // path with the same start does not count.
    std::string listing = run("dpkg-deb -c '" + deb + "'", &ok);
    ASSERT_TRUE(ok) << log;
    for (const char* f :
         {"./usr/bin/corvane3d_client", "./usr/bin/corvane3d_server",
          "./usr/share/corvane3d/data/font.png", "./usr/share/applications/corvane3d.desktop",
          "./usr/share/icons/hicolor/128x128/apps/corvane3d.png",
          "./usr/lib/systemd/system/corvane3d-server.service",
          "./usr/share/doc/corvane3d/copyright"})
        EXPECT_NE(listing.find(std::string(f) + "\n"), std::string::npos) << f << "\n" << listing;
    // No path from CPack's working tree may appear in the package.
    EXPECT_EQ(listing.find("_CPack_Packages"), std::string::npos);
    // --fsys-tarfile streams the data archive; tar -xO prints the one member to stdout without
    // writing files.
    std::string unit = run("dpkg-deb --fsys-tarfile '" + deb +
                               "' | tar -xO ./usr/lib/systemd/system/corvane3d-server.service",
                           &ok);
    EXPECT_NE(unit.find("\nExecStart=/usr/bin/corvane3d_server\n"), std::string::npos) << unit;
    EXPECT_EQ(run("dpkg-deb --fsys-tarfile '" + deb +
                      "' | tar -xO ./usr/share/doc/corvane3d/copyright | head -1",
                  &ok),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
    std::ofstream(stage + "/unit.service") << unit; // rated 0 to 100 where systemd is: 25 is 2.5
    // If systemd-analyze is missing, the negated lookup succeeds and the check passes. Otherwise a
    // score above the threshold makes the command exit non-zero.
    run("! command -v systemd-analyze || systemd-analyze security --offline=true --threshold=25 '" +
            stage + "/unit.service'",
        &ok);
    EXPECT_TRUE(ok) << "the server's unit is exposed beyond 2.5";
    // -f prints only the named control field.
    std::string info = run("dpkg-deb -f '" + deb + "' Depends", &ok);
    EXPECT_NE(info.find("libsdl2-mixer"), std::string::npos) << info;
}
