// The two small JSON files: where they live, how leniently they are read (and what is not read
// at all), their exact bytes, that a write replaces the file whole, follows a symbolic link,
// respects the file's and the folder's permissions, and that queued writes keep only the
// latest text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include "tests/native/support/scoped_env.hpp"
#include "src/desktop/config_files.hpp"
#include "src/desktop/display_mode.hpp"
#include "src/desktop/window_size.hpp"
#include "tests/native/support/temp_dir.hpp"

namespace tesmor {
namespace {

namespace fs = std::filesystem;

using test_support::ScopedEnv;
using test_support::TempDir;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DisplayModeFile, LenientReading) {
    const struct {
        std::optional<std::string> text;
        const char* mode;
    } cases[] = {
        {R"({"mode":"windowed"})", "windowed"},
        {" \n{ \"mode\" : \"windowed\" , \"extra\": [1,2] }\n", "windowed"},
        {R"({"mode":"fullscreen"})", "fullscreen"},
        {R"({"mode":"Windowed"})", "fullscreen"},
        {R"({"mode":"WINDOWED"})", "fullscreen"},
        {R"({"mode":true})", "fullscreen"},
        {R"({"mode":null})", "fullscreen"},
        {R"("windowed")", "fullscreen"},
        {R"(["windowed"])", "fullscreen"},
        {"", "fullscreen"},
        {R"({"mode":"windowed")", "fullscreen"},
        {R"({"mode":"windowed"} x)", "fullscreen"},
        {R"({"mode":"windowed "})", "fullscreen"},
        {std::nullopt, "fullscreen"},
        // Nested deeper than any outside document may: as no file.
        {R"({"mode":"windowed","x":)" + nested_arrays(127) + "}", "windowed"},
        {R"({"mode":"windowed","x":)" + nested_arrays(128) + "}", "fullscreen"},
        {R"({"mode":"windowed","x":)" + nested_arrays(1000) + "}", "fullscreen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_mode_name(parse_display_mode(c.text)), c.mode) << c.text.value_or("<no file>");
}

TEST(DisplayModeFile, ExactBytes) {
    EXPECT_EQ(display_mode_text(DisplayMode::Windowed), R"({"mode":"windowed"})");
    EXPECT_EQ(display_mode_text(DisplayMode::Fullscreen), R"({"mode":"fullscreen"})");
}

TEST(DisplayMode, Normalising) {
    EXPECT_EQ(display_mode_name(normalize_mode("windowed")), "windowed");
    for (const char* other : {"fullscreen", "Windowed", "", "windowed ", "window", "anything"}) {
        EXPECT_EQ(display_mode_name(normalize_mode(other)), "fullscreen") << other;
    }
}

TEST(WindowSizeFile, LenientReading) {
    using S = std::optional<std::pair<double, double>>;
    const struct {
        std::optional<std::string> text;
        S size;
    } cases[] = {
        {R"({"w":1280,"h":800})", std::pair{1280.0, 800.0}},
        {R"({"w":1024,"h":640})", std::pair{1024.0, 640.0}},
        {R"( {"h":900.5, "w":1500.25, "x":1} )", std::pair{1500.25, 900.5}},
        {R"({"w":1.5e3,"h":7e2})", std::pair{1500.0, 700.0}},
        {R"({"w":1023,"h":900})", std::nullopt},
        {R"({"w":1280,"h":639.9})", std::nullopt},
        {R"({"w":"1280","h":800})", std::nullopt},
        {R"({"h":800})", std::nullopt},
        {R"({"w":1280})", std::nullopt},
        {R"({"w":-1280,"h":800})", std::nullopt},
        {R"({"w":1e400,"h":800})", std::nullopt},
        {R"({"w":null,"h":800})", std::nullopt},
        {R"([1280,800])", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {R"({"w":1e300,"h":1e300})", std::pair{1e300, 1e300}},
        {R"({"w":1280,"h":800,"x":)" + nested_arrays(127) + "}", std::pair{1280.0, 800.0}},
        {R"({"w":1280,"h":800,"x":)" + nested_arrays(1000) + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_window_size(c.text);
        const S as_pair = got ? S(std::pair{got->w, got->h}) : std::nullopt;
        EXPECT_EQ(as_pair, c.size) << c.text.value_or("<no file>");
    }
}

TEST(WindowSizeFile, ExactBytesRoundedHalvesAwayFromZero) {
    EXPECT_EQ(window_size_text(1280, 800), R"({"w":1280,"h":800})");
    EXPECT_EQ(window_size_text(1280.5, 800.4999), R"({"w":1281,"h":800})");
    EXPECT_EQ(window_size_text(1280.4999, 800.5), R"({"w":1280,"h":801})");
    EXPECT_EQ(window_size_text(1024.5, 640.5), R"({"w":1025,"h":641})");
    EXPECT_EQ(window_size_text(1600.0 / 1.25, 1000.0 / 1.25), R"({"w":1280,"h":800})");
    EXPECT_EQ(window_size_text(123456789012.0, 640), R"({"w":123456789012,"h":640})");
}

TEST(ConfigDir, XdgOnlyWhenAbsolute) {
    ScopedEnv env;
    env.set("HOME", "/home/player");
    env.set("XDG_CONFIG_HOME", "/xdg/conf");
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path("/xdg/conf/net.example.app"));
    env.set("XDG_CONFIG_HOME", "relative/conf");
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path("/home/player/.config/net.example.app"));
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path("/home/player/.config/net.example.app"));
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path("/home/player/.config/net.example.app"));
}

// Paths are bytes: a home or a configuration folder whose name is no valid text is the user's all
// the same.
TEST(ConfigDir, TakesPathsThatAreNoValidTextAsTheyAre) {
    ScopedEnv env;
    TempDir dir;
    const std::string home = dir.path() + "/h\xe9l";
    env.set("HOME", home.c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path(home + "/.config/net.example.app"));
    const fs::path file = fs::path(home) / ".config/net.example.app/display-mode.json";
    write_file_whole(file, R"({"mode":"windowed"})");
    EXPECT_EQ(read_text_file(*app_config_dir("net.example.app") / "display-mode.json"), R"({"mode":"windowed"})");
    const std::string config = dir.path() + "/c\xff";
    env.set("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(app_config_dir("net.example.app"), fs::path(config + "/net.example.app"));
    // A relative home is no home: the password database's is taken.
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", "relative/home");
    const auto from_database = app_config_dir("net.example.app");
    ASSERT_TRUE(from_database);
    EXPECT_TRUE(from_database->is_absolute()) << *from_database;
}

TEST(ConfigFiles, ReadRejectsNonUtf8AndMissing) {
    TempDir dir;
    const auto bad = dir.fs_path() / "bad.json";
    std::ofstream(bad, std::ios::binary) << "{\"mode\":\"windowed\xff\"}";
    EXPECT_FALSE(read_text_file(bad));
    EXPECT_FALSE(read_text_file(dir.fs_path() / "missing.json"));
    EXPECT_EQ(display_mode_name(parse_display_mode(read_text_file(bad))), "fullscreen");
}

TEST(ConfigFiles, WriteCreatesDirectoriesAndReplacesWhole) {
    TempDir dir;
    const auto file = dir.fs_path() / "a" / "b" / "window-size.json";
    write_file_whole(file, window_size_text(1500, 938));
    EXPECT_EQ(slurp(file), R"({"w":1500,"h":938})");

    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    write_file_whole(file, window_size_text(1024, 640));
    EXPECT_EQ(slurp(file), R"({"w":1024,"h":640})");
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A new file was renamed over the old one: a reader never sees a half-written file.
    EXPECT_NE(before.st_ino, after.st_ino);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(ConfigFiles, FailedWriteKeepsWhatWasThere) {
    TempDir dir;
    // The target is a directory holding a file: the rename must fail, and nothing is lost.
    const auto target = dir.fs_path() / "display-mode.json";
    fs::create_directories(target);
    std::ofstream(target / "keep") << "kept";
    write_file_whole(target, display_mode_text(DisplayMode::Windowed));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(slurp(target / "keep"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.fs_path()), fs::directory_iterator()), 1);

    // A directory that cannot be created: ignored, no crash.
    std::ofstream(dir.fs_path() / "file") << "x";
    write_file_whole(dir.fs_path() / "file" / "sub" / "window-size.json", "{}");
    EXPECT_EQ(slurp(dir.fs_path() / "file"), "x");
}

// Permissions bind the program as they bind the player who runs it. The tests run as root in CI,
// where mode bits do not bind: a write there is made by a child process that has dropped to an
// ordinary user (nobody's ids), and as anyone else by the test's own user.
struct Player {
    uid_t uid;
    gid_t gid;
};

Player player() {
    if (geteuid() == 0) return {65534, 65534};
    return {getuid(), getgid()};
}

// Makes `path` the player's, with `mode`.
void give(const fs::path& path, const Player& who, mode_t mode) {
    if (geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), who.uid, who.gid), 0) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// write_file_whole in a child process with the ids of `who`. True when it ended normally.
bool write_as(const Player& who, const fs::path& file, const std::string& text) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() != who.uid && (setgroups(0, nullptr) != 0 || setresgid(who.gid, who.gid, who.gid) != 0 ||
                                     setresuid(who.uid, who.uid, who.uid) != 0)) {
            _exit(2);
        }
        umask(022);
        try {
            write_file_whole(file, text);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct FileState {
    std::optional<std::string> text;
    ino_t inode = 0;
    mode_t mode = 0;
};

FileState state_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {slurp(file), st.st_ino, mode_t(st.st_mode & 07777)};
}

enum class Inode { Replaced, Same };

struct PermissionCase {
    const char* name;
    mode_t folder_mode;
    std::optional<mode_t> file_mode;   // none: no file yet
    std::optional<std::string> after;  // none: still no file
    Inode inode;
    mode_t mode_after;
};

void check_permission_case(const PermissionCase& c, const Player& who, const Player& owner) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    give(dir.fs_path(), who, 0755);
    const auto folder = dir.fs_path() / "net.example.app";
    const auto file = folder / "window-size.json";
    fs::create_directories(folder);
    // The old text is the longer: a write in place must cut it.
    const std::string old_text = R"({"w":12800,"h":8000})", new_text = R"({"w":1500,"h":938})";
    if (c.file_mode) {
        std::ofstream(file) << old_text;
        give(file, owner, *c.file_mode);
    }
    give(folder, owner, c.folder_mode);
    const FileState before = state_of(file);

    ASSERT_TRUE(write_as(who, file, new_text));

    const FileState after = state_of(file);
    EXPECT_EQ(after.text, c.after);
    if (before.text && after.text) {
        if (c.inode == Inode::Same) {
            EXPECT_EQ(after.inode, before.inode) << "written in place";
        } else {
            EXPECT_NE(after.inode, before.inode) << "replaced by a new file";
        }
    }
    if (after.text) {
        EXPECT_EQ(after.mode, c.mode_after);
    }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), after.text ? 1 : 0);
    ::chmod(folder.c_str(), 0755);  // so that the folder can be removed
}

TEST(ConfigFiles, WritesFollowThePermissionsOfTheFileAndItsFolder) {
    // The old text is the longer: a write in place must cut it.
    const std::string old_text = R"({"w":12800,"h":8000})", new_text = R"({"w":1500,"h":938})";
    const PermissionCase cases[] = {
        {"writable file in a writable folder: replaced whole", 0755, 0644, new_text, Inode::Replaced, 0644},
        {"a replaced file keeps its permissions", 0755, 0600, new_text, Inode::Replaced, 0600},
        {"no file in a writable folder: created", 0755, std::nullopt, new_text, Inode::Replaced, 0644},
        {"read-only file: untouched", 0755, 0444, old_text, Inode::Same, 0444},
        {"read-only folder, writable file: written in place", 0555, 0644, new_text, Inode::Same, 0644},
        {"read-only folder, read-only file: untouched", 0555, 0444, old_text, Inode::Same, 0444},
        {"read-only folder, no file: nothing written", 0555, std::nullopt, std::nullopt, Inode::Same, 0},
    };
    const Player who = player();
    for (const auto& c : cases) check_permission_case(c, who, who);
}

// What only root can set up or see: root itself, for whom an open for writing succeeds whatever
// the mode bits say, and a file of another user in a sticky folder, which the player may write
// but not replace.
TEST(ConfigFiles, WritesFollowWhatAnOpenForWritingWouldDoAlsoForRootAndForAnotherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take another user's ids";
    const std::string new_text = R"({"w":1500,"h":938})";
    const Player root{0, 0};
    check_permission_case(
        {"root: a read-only file in a read-only folder is replaced", 0555, 0444, new_text, Inode::Replaced, 0444}, root,
        root);
    check_permission_case(
        {"another user's writable file in a sticky folder: written in place", 01777, 0666, new_text, Inode::Same, 0666},
        player(), root);
}

// Reads on a thread of its own, so that a reader that blocks fails the test instead of
// hanging it; a FIFO is then unblocked by opening it for writing.
std::optional<std::string> read_bounded(const fs::path& path) {
    auto done = std::async(std::launch::async, [path] { return read_text_file(path); });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "reading " << path << " blocked";
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    return done.get();
}

TEST(ConfigFiles, OnlySmallRegularFilesAreRead) {
    TempDir dir;
    const auto& d = dir.fs_path();
    const std::string mode = R"({"mode":"windowed"})";
    std::ofstream(d / "plain.json") << mode;
    fs::create_symlink(d / "plain.json", d / "link.json");
    fs::create_symlink("plain.json", d / "relative-link.json");
    ASSERT_EQ(mkfifo((d / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink(d / "fifo.json", d / "link-to-fifo.json");
    fs::create_symlink("/dev/zero", d / "zero.json");
    fs::create_directories(d / "dir.json");
    // The largest file that is read, padded with white space, and one byte more.
    const std::string largest = mode + std::string(kMaxConfigFileBytes - mode.size(), ' ');
    std::ofstream(d / "largest.json") << largest;
    std::ofstream(d / "huge.json") << largest << ' ';
    {
        // Sparse: claims 1 GiB without taking the disk.
        std::ofstream(d / "sparse.json") << mode;
        ASSERT_EQ(truncate((d / "sparse.json").c_str(), 1L << 30), 0);
    }

    const struct {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"plain.json", mode},           {"link.json", mode},
        {"relative-link.json", mode},   {"largest.json", largest},
        {"fifo.json", std::nullopt},    {"link-to-fifo.json", std::nullopt},
        {"zero.json", std::nullopt},    {"dir.json", std::nullopt},
        {"huge.json", std::nullopt},    {"sparse.json", std::nullopt},
        {"missing.json", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(read_bounded(d / c.name), c.text) << c.name;
        EXPECT_EQ(display_mode_name(parse_display_mode(read_bounded(d / c.name))), c.text ? "windowed" : "fullscreen")
            << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
    }
}

TEST(ConfigFiles, WritingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    TempDir dir;
    const auto& d = dir.fs_path();
    fs::create_directories(d / "dotfiles");
    fs::create_directories(d / "config");
    std::ofstream(d / "dotfiles" / "window-size.json") << R"({"w":1280,"h":800})";
    // config/window-size.json -> ../dotfiles/chain.json -> window-size.json (both relative)
    fs::create_symlink("window-size.json", d / "dotfiles" / "chain.json");
    fs::create_symlink("../dotfiles/chain.json", d / "config" / "window-size.json");
    // A link whose target does not exist yet, and a link to a FIFO.
    fs::create_symlink(d / "dotfiles" / "display-mode.json", d / "config" / "display-mode.json");
    ASSERT_EQ(mkfifo((d / "dotfiles" / "pipe").c_str(), 0600), 0);
    fs::create_symlink(d / "dotfiles" / "pipe", d / "config" / "piped.json");

    write_file_whole(d / "config" / "window-size.json", R"({"w":1500,"h":938})");
    write_file_whole(d / "config" / "display-mode.json", R"({"mode":"windowed"})");
    write_file_whole(d / "config" / "piped.json", R"({"mode":"windowed"})");

    EXPECT_TRUE(fs::is_symlink(d / "config" / "window-size.json"));
    EXPECT_TRUE(fs::is_symlink(d / "dotfiles" / "chain.json"));
    EXPECT_EQ(slurp(d / "dotfiles" / "window-size.json"), R"({"w":1500,"h":938})");
    EXPECT_TRUE(fs::is_symlink(d / "config" / "display-mode.json"));
    EXPECT_EQ(slurp(d / "dotfiles" / "display-mode.json"), R"({"mode":"windowed"})");
    // Only a regular file is a target worth keeping a link for: the FIFO stays as it was and the
    // link becomes the file.
    EXPECT_TRUE(fs::is_fifo(d / "dotfiles" / "pipe"));
    EXPECT_FALSE(fs::is_symlink(d / "config" / "piped.json"));
    EXPECT_EQ(slurp(d / "config" / "piped.json"), R"({"mode":"windowed"})");
    // No temporary file is left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "dotfiles"), fs::directory_iterator()), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "config"), fs::directory_iterator()), 3);
}

TEST(ConfigFiles, QueuedWritesEndWithTheLatestTextAndAreNeverSeenInPart) {
    TempDir dir;
    const auto file = dir.fs_path() / "sub" / "window-size.json";
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back(window_size_text(1024 + i * 37, 640 + i * 1001));

    std::atomic<bool> writing{true};
    std::atomic<int> partial{0}, seen{0};
    std::thread reader([&] {
        while (writing) {
            if (const auto text = read_text_file(file)) {
                ++seen;
                if (std::find(texts.begin(), texts.end(), *text) == texts.end()) ++partial;
            }
        }
    });
    for (const auto& t : texts) {
        write_file_later(file, t);
        // What is queued is what a reader of the saved size gets, before it reaches the disk.
        ASSERT_EQ(read_text_file_or_queued(file), t);
    }
    wait_for_queued_writes();
    writing = false;
    reader.join();
    EXPECT_EQ(slurp(file), texts.back());
    EXPECT_EQ(read_text_file_or_queued(file), texts.back());
    EXPECT_EQ(partial, 0) << "of " << seen << " reads";
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tesmor
