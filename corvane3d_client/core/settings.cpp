/*
 * Reads and writes the player's settings file of "name=value" lines. parseSettings applies each
 * recognised name whose value passes its check and leaves every other field as it was;
 * formatSettings writes all eight settings back. Saving goes through rewrite, which creates the
 * missing folders, follows symbolic links, locks the folder, rereads the file and merges it with
 * the client's values. It writes only when the result differs, by way of a temporary file that is
 * flushed and renamed over the old one. updateSettingsFile keeps the file's value for every
 * setting this client left unchanged, so changes another client saved meanwhile survive.
 */
#include "settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "globals.h"

namespace {

// Each table's position is the number stored in Settings: choiceIndex turns a name into it and
// nameOf turns it back.
const char* const kOnOff[] = {"off", "on"};
const char* const kCameras[] = {"classic", "smooth"};
const char* const kHandlings[] = {"classic", "slide"};
const char* const kOpponents[] = {"parked", "easy", "hard"};
const char* const kDetails[] = {"low", "medium", "high"};
const char* const kDisplays[] = {"320x256", "640x480", "800x600"};
// A nick may have at most 16 characters.
const size_t kNickLimit = 16;
// A server name may have at most 63 characters.
const size_t kServerLimit = 63;

// Returns the position of value, or -1 so that applyLine leaves the field alone.
int choiceIndex(const std::string& value, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (value == names[i]) return i;
    return -1;
}

// One to sixteen capitals or digits: "PLAYER1" passes, "player1" and "" do not.
bool nickAllowed(const std::string& v) {
    if (v.empty() || v.size() > kNickLimit) return false;
    for (char c : v)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Unlike a nick, an empty server name passes; letters of both cases, digits, '.' and '-' are
// allowed.
bool serverAllowed(const std::string& v) {
    if (v.size() > kServerLimit) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    return true;
}

// An unknown name, or a value failing its check, leaves s untouched, so the value from earlier
// lines or defaults stays.
void applyLine(const std::string& key, const std::string& value, Settings* s) {
    int i = -1;
    if (key == "sound") {
        if ((i = choiceIndex(value, kOnOff, 2)) >= 0) s->sound = static_cast<uint8_t>(i);
    } else if (key == "display") {
        if ((i = choiceIndex(value, kDisplays, 3)) >= 0) s->display = i;
    } else if (key == "details") {
        if ((i = choiceIndex(value, kDetails, 3)) >= 0) s->details = i;
    } else if (key == "camera") {
        if ((i = choiceIndex(value, kCameras, 2)) >= 0) s->camera = i;
    } else if (key == "handling") {
        if ((i = choiceIndex(value, kHandlings, 2)) >= 0) s->handling = i;
    } else if (key == "opponents") {
        if ((i = choiceIndex(value, kOpponents, 3)) >= 0) s->opponents = i;
    } else if (key == "nick") {
        if (nickAllowed(value)) copyText(s->nick, value.c_str(), sizeof s->nick);
    } else if (key == "server") {
        if (serverAllowed(value)) copyText(s->server, value.c_str(), sizeof s->server);
    }
}

// An out-of-range number is written as the first name, e.g. display 7 becomes "320x256".
const char* nameOf(const char* const* names, int count, int32_t i) {
    return names[i >= 0 && i < count ? i : 0];
}

// Creates each folder before a slash, starting the search at 1 so the root itself is skipped.
// "/h/.config/corvane3d/settings" creates "/h", "/h/.config" and "/h/.config/corvane3d", never the
// file; existing folders are accepted and errno stays set for the caller on failure.
bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// A settings file is a few hundred bytes; anything far larger is not one.
const size_t kFileLimit = 65536;

// Sets *why (when given) to text; false, for the callers' convenience.
bool refuse(const std::string& text, std::string* why) {
    if (why) *why = text;
    return false;
}

// errno's text for the player, in upper case; false.
bool failed(int error, std::string* why) {
    // strerror's text is upper-cased so the player's message uses the same letters as the menu
    // names.
    std::string text = std::strerror(error);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return refuse(text, why);
}

std::string folderOf(const std::string& path) {
    // Keeps the trailing slash, so "/a/b/c" gives "/a/b/" and a name can be appended directly; a
    // path with no slash gives ".".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The file that path stands for, symbolic links followed to their end (which may not exist yet).
bool followLinks(const std::string& path, std::string* real, std::string* why) {
    // At most 32 links are followed before ELOOP. A path that lstat cannot read or that is not a
    // link ends the walk, so a link to a missing file yields that missing target. A relative
    // target is resolved from the link's own folder.
    std::string p = path;
    for (int hops = 0; hops < 32; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *real = p;
            return true;
        }
        char target[4096];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n < 0) return failed(errno, why);
        // readlink does not terminate the text, and a result filling the whole buffer may be cut
        // short, so it is refused.
        if (n == static_cast<ssize_t>(sizeof target)) return failed(ENAMETOOLONG, why);
        const std::string to(target, static_cast<size_t>(n));
        p = to[0] == '/' ? to : folderOf(p) + to;
    }
    return failed(ELOOP, why);
}

enum class Found { kRead, kMissing, kRefused };

// The text of the regular file at path, opened without blocking so that a FIFO or a device in
// its place is refused rather than waited on; *mode gets its permission bits.
Found readText(const std::string& path, std::string* text, mode_t* mode, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A missing file is reported apart from other errors so that rewrite creates it rather than
    // giving up.
    if (fd < 0 && errno == ENOENT) return Found::kMissing;
    if (fd < 0) {
        failed(errno, why);
        return Found::kRefused;
    }
    struct stat st = {};
    // failed and refuse return false, so ok records the first error and its text goes to *why.
    bool ok = ::fstat(fd, &st) == 0 || failed(errno, why);
    if (ok && !S_ISREG(st.st_mode)) ok = refuse("NOT A REGULAR FILE", why);
    char buf[4096];
    ssize_t n = 0;
    // Reads until end of file, retrying after EINTR, and stops once the text passes kFileLimit.
    while (ok && (n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno != EINTR) ok = failed(errno, why);
        if (n > 0) text->append(buf, static_cast<size_t>(n));
        if (text->size() > kFileLimit) ok = refuse("FILE TOO LARGE", why);
    }
    ::close(fd);
    *mode = st.st_mode & 0777;
    return ok ? Found::kRead : Found::kRefused;
}

// Puts text in the place of the file at real (links already followed): a new file in the same
// folder, written and flushed to the disk, then renamed over the old one.
bool replaceText(const std::string& real, const std::string& text, mode_t mode, std::string* why) {
    // mkostemp fills in the X's with a unique name beside the real file, so the rename stays on
    // one filesystem and replaces the old file in one step.
    std::string temporary = real + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return failed(errno, why);
    // The new file takes the old file's permission bits, or 0600 for a file that did not exist.
    bool ok = ::fchmod(fd, mode) == 0 || failed(errno, why);
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) ok = failed(errno, why);
        if (n > 0) done += static_cast<size_t>(n);
    }
    // The data reaches the disk before the rename, so the settings name never points at a
    // half-written file.
    ok = ok && (::fsync(fd) == 0 || failed(errno, why));
    if (::close(fd) != 0 && ok) ok = failed(errno, why);
    ok = ok && (::rename(temporary.c_str(), real.c_str()) == 0 || failed(errno, why));
    // On any failure the temporary file is removed and the old file is left as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// The folder of path, opened and locked against another client saving at the same moment; -1
// when it cannot be opened. A lock held for more than about a second is not waited for.
int lockFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Up to 100 tries 10 ms apart, about a second; after that, or on any other error, the
    // descriptor is returned unlocked and the save goes ahead. Closing it releases the lock.
    for (int tries = 0; fd >= 0 && tries < 100; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) break;
        ::usleep(10000);
    }
    return fd;
}

// Under the folder's lock: reads the file, merges now into it (only the settings differing from
// *before, or all of them without before) and writes the result when it differs from the file.
bool rewrite(const std::string& path, const Settings& now, const Settings* before,
             std::string* why) {
    std::string real;
    // Order matters: folders first so links and locks can be resolved, then the lock on the
    // target's folder, where the temporary file and rename happen, before the file is reread.
    if (path.empty()) return refuse("NO HOME FOLDER", why);
    if (!makeFolders(path)) return failed(errno, why);
    if (!followLinks(path, &real, why)) return false;
    const int folder = lockFolder(real);
    std::string text;
    mode_t mode = 0600;
    const Found found = readText(real, &text, &mode, why);
    Settings current;
    if (found == Found::kRead) parseSettings(text, &current);
    // Without before, every setting of now is written as it is; with it, settingsToKeep merges now
    // with the file.
    const Settings keep = before ? settingsToKeep(now, *before, current) : now;
    bool ok = found != Found::kRefused;
    // An unchanged file is not rewritten, but a missing one is always created.
    if (ok && (keep != current || found == Found::kMissing)) {
        ok = replaceText(real, formatSettings(keep), mode, why);
        // Flushing the folder makes the rename itself reach the disk.
        if (ok && folder >= 0) ::fsync(folder);
    }
    if (folder >= 0) ::close(folder);
    return ok;
}

} // namespace

bool operator==(const Settings& a, const Settings& b) {
    // Every field is compared, the two strings by content.
    return a.sound == b.sound && a.display == b.display && a.details == b.details &&
           a.camera == b.camera && a.handling == b.handling && a.opponents == b.opponents &&
           std::strcmp(a.nick, b.nick) == 0 && std::strcmp(a.server, b.server) == 0;
}

void parseSettings(const std::string& text, Settings* s) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // Splits at the first '='; lines without one or containing a NUL byte are skipped. A later
        // line for the same name overrides an earlier one.
        if (eq == std::string::npos || line.find('\0') != std::string::npos) continue;
        applyLine(line.substr(0, eq), line.substr(eq + 1), s);
    }
}

std::string formatSettings(const Settings& s) {
    std::string out;
    // Any nonzero sound is written as "on".
    out += std::string("sound=") + kOnOff[s.sound ? 1 : 0] + "\n";
    out += std::string("display=") + nameOf(kDisplays, 3, s.display) + "\n";
    out += std::string("details=") + nameOf(kDetails, 3, s.details) + "\n";
    out += std::string("camera=") + nameOf(kCameras, 2, s.camera) + "\n";
    out += std::string("handling=") + nameOf(kHandlings, 2, s.handling) + "\n";
    out += std::string("opponents=") + nameOf(kOpponents, 3, s.opponents) + "\n";
    out += std::string("nick=") + s.nick + "\n";
    out += std::string("server=") + s.server + "\n";
    return out;
}

std::string settingsPath() {
    // XDG_CONFIG_HOME is used only when it is an absolute path, then HOME; with neither the path
    // is empty, which makes loading fail and saving report "NO HOME FOLDER".
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/corvane3d/settings";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/corvane3d/settings";
    return "";
}

bool loadSettingsFile(const std::string& path, Settings* s, std::string* why) {
    std::string text;
    mode_t mode;
    // An empty path fails without setting *why, and so does a missing file; s is changed only when
    // the file was read.
    if (path.empty() || readText(path, &text, &mode, why) != Found::kRead) return false;
    parseSettings(text, s);
    return true;
}

bool saveSettingsFile(const std::string& path, const Settings& s, std::string* why) {
    // With no earlier state, all of s replaces what the file held.
    return rewrite(path, s, nullptr, why);
}

// Only the settings that differ between now and before override the file.
bool updateSettingsFile(const std::string& path, const Settings& now, const Settings& before,
                        std::string* why) {
    return rewrite(path, now, &before, why);
}

// A field this client changed since start takes now's value; an unchanged one takes the file's.
// Starting with sound on and keeping it while another client saved it off keeps off, while this
// client's camera change from classic to smooth still writes smooth.
Settings settingsToKeep(const Settings& now, const Settings& atStart, const Settings& fromFile) {
    Settings k = now;
    if (now.sound == atStart.sound) k.sound = fromFile.sound;
    if (now.display == atStart.display) k.display = fromFile.display;
    if (now.details == atStart.details) k.details = fromFile.details;
    if (now.camera == atStart.camera) k.camera = fromFile.camera;
    if (now.handling == atStart.handling) k.handling = fromFile.handling;
    if (now.opponents == atStart.opponents) k.opponents = fromFile.opponents;
    if (std::strcmp(now.nick, atStart.nick) == 0) copyText(k.nick, fromFile.nick, sizeof k.nick);
    if (std::strcmp(now.server, atStart.server) == 0)
        copyText(k.server, fromFile.server, sizeof k.server);
    return k;
}
