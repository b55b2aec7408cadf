// The content packer as the build runs it: the real executable over small content folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/content/brotli.hpp"
#include "platform/content/content_table.hpp"
#include "tests/native/support/test_files.hpp"

namespace {

namespace fs = std::filesystem;
using content_test::read_bytes;
using content_test::write_bytes;

// exit_code stays -1 when popen fails or the packer did not exit normally.
struct PackRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Quotes for sh: each ' becomes '\'', which closes the quote, adds an escaped quote and opens a
// new one. For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Packer : public ::testing::Test {
protected:
    // Each test gets its own scratch folder named after it, emptied first so an earlier run leaves
    // nothing behind. sodium_init has to succeed before the sha256 helpers are used.
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(TESMOR_BINARY_DIR) / "test-scratch" / "content_packer" / info->name();
        fs::remove_all(root_);
        fs::create_directories(root_);
        content_ = root_ / "content";
        fs::create_directories(content_);
    }
    // The folder is kept after a failure so its files can be examined.
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Run through the shell. stdout is read through the pipe, and stderr goes to a file read after
    // pclose. `extra` is inserted unquoted so it can carry several arguments. The manifest goes
    // inside `out`.
    PackRun pack(const fs::path& content, const fs::path& out, const std::string& extra = "") const {
        const fs::path err_file = root_ / "stderr.txt";
        const std::string cmd = quoted(CONTENT_PACKER_EXE) + " --content " + quoted(content.string()) + " --out " +
                                quoted(out.string()) + " --manifest " + quoted((out / "manifest.json").string()) + " " +
                                extra + " 2>" + quoted(err_file.string());
        PackRun run;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (p == nullptr) return run;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
        const int status = ::pclose(p);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const auto err = read_bytes(err_file);
        run.err.assign(err.begin(), err.end());
        return run;
    }

    static nlohmann::json manifest_of(const fs::path& out) {
        std::ifstream in(out / "manifest.json");
        return nlohmann::json::parse(in);
    }

    // "(3 compressed, 5 from cache)" from the packer's summary line.
    static std::pair<int, int> cache_use(const PackRun& run) {
        // Finds " compressed, ", then the '(' before it, and reads both numbers from there. A
        // missing summary gives {-1, -1}.
        const std::size_t open = run.out.find(" compressed, ");
        const std::size_t start = run.out.rfind('(', open);
        int compressed = -1, cached = -1;
        if (open == std::string::npos || start == std::string::npos ||
            std::sscanf(run.out.c_str() + start, "(%d compressed, %d from cache)", &compressed, &cached) != 2) {
            return {-1, -1};
        }
        return {compressed, cached};
    }

    void write(const std::string& rel, const std::string& bytes) const { write_bytes(content_ / rel, bytes); }

    // The sample holds hidden files and a hidden folder, two empty files and two identical SVGs
    // (which should share streams), scripts written out of key order, and a UTF-8 name. It also
    // holds 300000 bytes of noise: the top four bits of a fixed linear congruential sequence pick
    // 'a' to 'p', so the content is the same on every run.
    void write_sample() const {
        std::string noise;
        std::uint32_t x = 12345;
        for (int i = 0; i < 300000; ++i) {
            x = x * 1664525u + 1013904223u;
            noise.push_back(static_cast<char>('a' + (x >> 28)));
        }
        write("index.html", "<!DOCTYPE html><title>root</title>");
        write("tesmor.html", "<!DOCTYPE html><title>game</title>");
        write(".vscode/settings.json", "{\"editor\": 1}");
        write(".hidden", "hidden file");
        write("sfx/a-empty.wav", "");
        write("sfx/b-empty.wav", "");
        write("images/one.svg", "<svg/>");
        write("images/copy/one.svg", "<svg/>");
        write("tesmor_modules/b.js", "var b;");
        write("tesmor_modules/a.js", "var a;");
        write("cap-init.js", "var cap;");
        write("z.js", "var z;");
        write("names/caf\xC3\xA9.txt", "a UTF-8 name");
        write("big.bin", noise);
    }

    fs::path root_, content_;
};

TEST_F(Packer, PacksEveryFileAndDescribesItInTheManifest) {
    write_sample();
    const fs::path out = root_ / "out";
    const PackRun run = pack(content_, out);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    const auto files = content_test::files_under(content_);
    const auto manifest = manifest_of(out);
    const auto blob = read_bytes(out / "embedded_content.bin");
    const auto& slots = manifest.at("slots");
    ASSERT_EQ(slots.size(), files.size());
    // The manifest stores hash_key as a hex string.
    const std::uint64_t hash_key = std::stoull(manifest.at("hash_key").get<std::string>(), nullptr, 16);
    std::vector<platform::DisplacementPair> pairs;
    for (const auto& p : manifest.at("displacements"))
        pairs.push_back({p[0].get<std::uint32_t>(), p[1].get<std::uint32_t>()});
    // One displacement pair per five keys, rounded up. The 14 sample files give (14 + 4) / 5 = 3.
    EXPECT_EQ(pairs.size(), (files.size() + 4) / 5);

    std::set<std::string> keys;
    std::map<std::string, std::size_t> stream_of;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const auto& s = slots[slot];
        const std::string key = s.at("key");
        SCOPED_TRACE(key);
        keys.insert(key);
        ASSERT_TRUE(files.count(key));
        const auto& bytes = files.at(key);
        EXPECT_EQ(s.at("slot").get<std::size_t>(), slot);
        EXPECT_EQ(s.at("original_size").get<std::size_t>(), bytes.size());
        EXPECT_EQ(s.at("sha256").get<std::string>(), content_test::sha256_hex_of(bytes));

        // The lookup sends the key to this very slot.
        const auto h = platform::key_hashes(key, hash_key);
        // The same lookup the runtime does: h.g picks the pair, and displaced_slot turns it into
        // the slot.
        EXPECT_EQ(platform::displaced_slot(h, pairs[h.g % pairs.size()], slots.size()), slot);

        // Its stream, cut from the blob, gives back the file.
        const std::size_t offset = s.at("offset"), size = s.at("stored_size");
        // The bounds are checked before slicing, so a bad offset fails the test instead of reading
        // past the blob.
        ASSERT_LE(offset + size, blob.size());
        const auto back = platform::brotli_decompress({blob.data() + offset, size});
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == bytes);
        if (bytes.empty()) {
            // An empty file is stored as a one-byte brotli stream.
            EXPECT_EQ(size, 1u);
        }
        stream_of[key] = s.at("stream");
    }
    std::set<std::string> expected_keys;
    for (const auto& [k, v] : files) expected_keys.insert(k);
    EXPECT_EQ(keys, expected_keys);
    EXPECT_TRUE(keys.count("/.hidden") && keys.count("/.vscode/settings.json") && keys.count("/names/caf\xC3\xA9.txt"));

    // Identical bytes, one stream; everything else a stream of its own.
    EXPECT_EQ(stream_of["/sfx/a-empty.wav"], stream_of["/sfx/b-empty.wav"]);
    EXPECT_EQ(stream_of["/images/one.svg"], stream_of["/images/copy/one.svg"]);
    std::set<std::size_t> distinct;
    for (const auto& [k, s] : stream_of) distinct.insert(s);
    // Two pairs of identical files share a stream each, so 14 files make 12 streams.
    EXPECT_EQ(distinct.size(), files.size() - 2);
    EXPECT_EQ(manifest.at("streams").get<std::size_t>(), files.size() - 2);
    EXPECT_EQ(manifest.at("shared_streams").size(), 2u);

    // Scripts in walk order (key bytes), each hashed over its own bytes.
    std::vector<std::string> scripts;
    // Listed in key-byte order: "/c" < "/t" < "/z".
    for (const auto& key : {"/cap-init.js", "/tesmor_modules/a.js", "/tesmor_modules/b.js", "/z.js"}) {
        scripts.push_back(content_test::script_hash_of(files.at(key)));
    }
    EXPECT_EQ(manifest.at("script_hashes").get<std::vector<std::string>>(), scripts);
    EXPECT_EQ(manifest.at("stored_bytes").get<std::size_t>(), blob.size());

    // The build compiles the blob in by .incbin, not as a C++ initializer.
    const auto asm_text = read_bytes(out / "embedded_content.S");
    const std::string asm_source(asm_text.begin(), asm_text.end());
    // The .incbin path is absolute, so the assembler finds the blob whatever folder it runs in.
    EXPECT_NE(asm_source.find(".incbin \"" + fs::absolute(out / "embedded_content.bin").string() + "\""),
              std::string::npos);
    // The summary line has to be the first thing on stdout.
    EXPECT_EQ(run.out.find("content_packer: " + std::to_string(files.size()) + " files"), 0u) << run.out;
}

TEST_F(Packer, PacksOneFileAndNoFiles) {
    struct Case {
        std::vector<std::string> files;
    };
    // Packs one file, then none, each into its own folders named by the file count.
    for (const Case& c : {Case{{"index.html"}}, Case{{}}}) {
        const fs::path content = root_ / ("content-" + std::to_string(c.files.size()));
        fs::create_directories(content);
        for (const auto& f : c.files) write_bytes(content / f, "<!DOCTYPE html>");
        const fs::path out = root_ / ("out-" + std::to_string(c.files.size()));
        const PackRun run = pack(content, out);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const auto manifest = manifest_of(out);
        EXPECT_EQ(manifest.at("slots").size(), c.files.size());
        EXPECT_EQ(manifest.at("displacements").size(), c.files.size());  // ceil(1 / 5) = 1, ceil(0 / 5) = 0
        EXPECT_EQ(manifest.at("stored_bytes").get<std::size_t>(), read_bytes(out / "embedded_content.bin").size());
    }
}

// Three runs of the same content: one job; eight jobs filling a cache; then no --jobs, reading
// that cache. The third compresses nothing, yet all three must write the same bytes.
TEST_F(Packer, OutputDependsOnTheContentAlone) {
    write_sample();
    const fs::path a = root_ / "one-thread", b = root_ / "all-threads", c = root_ / "from-cache";
    const std::string cache = "--cache " + quoted((root_ / "cache").string());
    ASSERT_EQ(pack(content_, a, "--jobs 1").exit_code, 0);
    ASSERT_EQ(pack(content_, b, "--jobs 8 " + cache).exit_code, 0);
    const PackRun cached = pack(content_, c, cache);
    ASSERT_EQ(cached.exit_code, 0);
    EXPECT_EQ(cache_use(cached).first, 0);
    for (const auto* name : {"embedded_content.bin", "embedded_content.cpp", "manifest.json"}) {
        EXPECT_TRUE(read_bytes(a / name) == read_bytes(b / name)) << name;
        EXPECT_TRUE(read_bytes(a / name) == read_bytes(c / name)) << name;
    }
}

TEST_F(Packer, CacheRecompressesOnlyWhatChanged) {
    write_sample();
    const fs::path out = root_ / "out";
    const fs::path cache_dir = root_ / "cache";
    const std::string cache = "--cache " + quoted(cache_dir.string());

    const PackRun first = pack(content_, out, cache);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const int streams = manifest_of(out).at("streams");
    // A first run with an empty cache compresses every stream and takes none from the cache.
    EXPECT_EQ(cache_use(first), std::make_pair(streams, 0));

    EXPECT_EQ(cache_use(pack(content_, out, cache)), std::make_pair(0, streams));

    // Only the changed script is compressed again; the other streams come from the cache.
    write("tesmor_modules/a.js", "var a = 2;");  // one file changed
    EXPECT_EQ(cache_use(pack(content_, out, cache)), std::make_pair(1, streams - 1));

    write("added.css", "p {}");  // one file added
    // The new file is the one stream compressed, and all the earlier streams, the changed script's
    // included, now come from the cache.
    EXPECT_EQ(cache_use(pack(content_, out, cache)), std::make_pair(1, streams));

    // A damaged cache entry is never trusted: that stream is compressed again.
    const std::string digest = content_test::sha256_hex_of(read_bytes(content_ / "index.html"));
    int damaged = 0;
    for (const auto& e : fs::directory_iterator(cache_dir)) {
        if (e.path().filename().string().starts_with(digest)) {
            write_bytes(e.path(), "not the stream");
            ++damaged;
        }
    }
    ASSERT_EQ(damaged, 1);
    EXPECT_EQ(cache_use(pack(content_, out, cache)), std::make_pair(1, streams));
    const auto manifest = manifest_of(out);
    const auto blob = read_bytes(out / "embedded_content.bin");
    for (const auto& s : manifest.at("slots")) {
        if (s.at("key") != "/index.html") continue;
        const std::size_t offset = s.at("offset"), size = s.at("stored_size");
        // The blob must hold a good stream for index.html again, not the damaged cache bytes.
        EXPECT_EQ(platform::brotli_decompress({blob.data() + offset, size}), read_bytes(content_ / "index.html"));
    }
}

// Each case builds a broken folder and returns the path the error must name. The packer must exit
// 1, name that path and the reason, and write no manifest.
TEST_F(Packer, FailsNamingWhatCannotBeRead) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;  // builds the broken folder, returns what must be named
        std::string says;
    };
    const std::vector<Case> cases{
        {"no such folder", [](const fs::path& dir) { return dir / "absent"; }, "cannot read the content folder"},
        {"a file, not a folder",
         [](const fs::path& dir) {
             write_bytes(dir / "plain-file", "x");
             return dir / "plain-file";
         },
         "is not a folder"},
        {"a broken link",
         [](const fs::path& dir) {
             write_bytes(dir / "index.html", "<!DOCTYPE html>");
             fs::create_symlink(dir / "gone.js", dir / "link.js");
             return dir / "link.js";
         },
         "broken symbolic link"},
        {"a link to a folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "real");
             fs::create_directory_symlink(dir / "real", dir / "linked");
             return dir / "linked";
         },
         "a link to a folder"},
        {"a named pipe",
         [](const fs::path& dir) {
             ::mkfifo((dir / "pipe").c_str(), 0600);
             return dir / "pipe";
         },
         "not a regular file"},
        {"a name that is not UTF-8",
         [](const fs::path& dir) {
             write_bytes(dir / "bad\xFF.txt", "x");
             return dir / "bad\xFF.txt";
         },
         "not valid UTF-8"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = root_ / ("case-" + std::to_string(i++));
        fs::create_directories(dir / "folder");
        const fs::path named = c.make(dir / "folder");
        // For the first two cases the named path itself is the content folder; for the others it
        // is an entry inside it.
        const fs::path content =
            c.what == std::string("no such folder") || c.what == std::string("a file, not a folder") ? named
                                                                                                     : dir / "folder";
        const PackRun run = pack(content, dir / "out");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find(named.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out" / "manifest.json"));
    }
}

// Usage errors exit 2, apart from the 1 of unreadable content. The cases are no arguments, an
// option without its value, a missing --manifest, a --jobs that is not a number, and an unknown
// option.
TEST_F(Packer, RejectsBadArguments) {
    for (const std::string args :
         {"", "--content", "--content x --out y", "--jobs many --content x --out y --manifest z", "--frobnicate 1"}) {
        const std::string cmd = quoted(CONTENT_PACKER_EXE) + " " + args + " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
    }
}

}  // namespace

namespace {

TEST_F(Packer, RejectsANamespaceThatIsNotOne) {
    write("index.html", "<!DOCTYPE html>");
    // Rejected, in turn: a leading digit, a single colon, an empty part at either end, a space, a
    // hyphen, and trailing code. They may share one output folder because none writes anything.
    for (const std::string ns : {"1st", "a:b", "a::", "::a", "a b", "a-b", "a;int x"}) {
        const PackRun run = pack(content_, root_ / "out", "--namespace " + quoted(ns));
        EXPECT_EQ(run.exit_code, 1) << ns;
        EXPECT_NE(run.err.find("not a C++ namespace"), std::string::npos) << ns << ": " << run.err;
    }
    for (const std::string ns : {"a", "_a1", "tesmor::content", "a::b::c"}) {
        // Output folders are told apart by name length (1, 3, 15, 7), so each accepted namespace
        // is packed into a fresh folder.
        const PackRun run = pack(content_, root_ / ("out-" + std::to_string(ns.size())), "--namespace " + quoted(ns));
        EXPECT_EQ(run.exit_code, 0) << ns << ": " << run.err;
    }
}

}  // namespace
