// minisign.cpp: signatures of the real minisign tool verified, broken or forged keys and signatures refused.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/gobject.hpp"
#include "platform/updater/minisign.hpp"
#include "tests/native/support/updater_test_support.hpp"

using namespace platform::updater;
using namespace updater_test;

namespace {

// Decoding with g_base64_decode. The returned buffer is freed by GCharPtr, and the string is built
// from the returned length, so NUL bytes inside the data are kept.
std::string unbase64(const std::string& b64) {
    gsize len = 0;
    const platform::detail::GCharPtr raw(reinterpret_cast<char*>(g_base64_decode(b64.c_str(), &len)));
    return std::string(raw.get(), len);
}

// Splits on line feeds only. A final line feed adds no empty entry: "a\n\nb" gives {"a", "", "b"},
// and "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string s;
    // Each line gets a line feed, so the text always ends with one. join_lines(lines_of(t)) gives
    // back t only when t ends with exactly one line feed.
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Rewrites the decoded bytes of one base64 line of a minisign text.
std::string patch_line_bytes(const std::string& text, std::size_t line, const std::function<void(std::string&)>& edit) {
    // lines.at throws when `line` is past the end. The edited bytes are encoded again, so only the
    // chosen line's decoded contents change.
    auto lines = lines_of(text);
    std::string raw = unbase64(lines.at(line));
    edit(raw);
    lines[line] = base64(raw);
    return join_lines(lines);
}

// The keys, the data file and the signatures are made once in SetUpTestSuite and shared by every
// test through the static members. TearDownTestSuite drops the folder that holds them.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        key = make_minisign_key(dir->path(), "k");
        other = make_minisign_key(dir->path(), "o");
        data_file = dir->file("package.bin");
        write_bytes(data_file, pattern_bytes(100000, 7));
        // `prehashed` passes false and carries a trusted comment, while `legacy` passes true; the
        // first test reads these back as a prehashed flag of true and false.
        prehashed = key.sign(data_file, false, "timestamp:1 file:package.bin");
        legacy = key.sign(data_file, true);
        by_other = other.sign(data_file);
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::vector<std::uint8_t> data() { return read_bytes(data_file); }

    // minisign prints the key id without leading zeros, so the length of a public-key text
    // depends on the key: the one made for this run, and kept ones whose ids start with one and
    // with two zero digits (one key in 16 and one in 256).
    struct PublicKeyFile {
        std::string name, path;
    };
    static std::vector<PublicKeyFile> public_keys() {
        return {{"the key made for this run", key.public_path},
                {"an id with one leading zero", fixture_file("short-id-1.pub")},
                {"an id with two leading zeros", fixture_file("short-id-2.pub")}};
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline MinisignKey key, other;
    static inline std::string data_file, prehashed, legacy, by_other;
};

TEST_F(Minisign, VerifiesPrehashedAndLegacySignaturesOfTheRealTool) {
    const auto bytes = data();
    // Both signatures cover the same 100000 bytes and must verify under the same key.
    for (const auto& [sig, is_prehashed] :
         std::vector<std::pair<std::string, bool>>{{prehashed, true}, {legacy, false}}) {
        auto parsed = parse_signature(sig);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        EXPECT_EQ(parsed->prehashed, is_prehashed);
        auto ok = verify_minisign(key.public_base64(), sig, bytes);
        EXPECT_TRUE(ok.ok()) << ok.error().message();
    }
    // The trusted comment is read back exactly as it was given when signing.
    EXPECT_EQ(parse_signature(prehashed)->trusted_comment, "timestamp:1 file:package.bin");
}

TEST_F(Minisign, KeyIdMatchesTheOnePrintedInThePublicKeyComment) {
    for (const auto& [name, path] : public_keys()) {
        SCOPED_TRACE(name);
        const std::string text = read_text(path);
        auto k = parse_public_key(base64(text));
        ASSERT_TRUE(k.ok()) << k.error().message();
        const auto lines = lines_of(text);
        ASSERT_EQ(lines.size(), 2u);
        // minisign prints the id as a number, without leading zeros.
        std::string hex = key_id_hex(k->key_id);
        ASSERT_EQ(hex.size(), 16u);
        // Taking the min with size - 1 keeps at least one digit, so an all-zero id prints as "0";
        // "00ab…" becomes "ab…".
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
        EXPECT_EQ(lines[0], "untrusted comment: minisign public key " + hex);
        // Forty-two key bytes encode to exactly 56 base64 characters (42 / 3 * 4), with no
        // padding, whatever the id.
        EXPECT_EQ(lines[1].size(), 56u);
    }
    // Shows that the kept fixture really has an id starting with two zero digits, so the test
    // above covers that case.
    EXPECT_EQ(key_id_hex(parse_public_key(base64(read_text(fixture_file("short-id-2.pub"))))->key_id).substr(0, 2),
              "00");
}

TEST_F(Minisign, KeysOfEveryIdLengthVerifyTheirOwnSignaturesOnly) {
    // Each kept key must accept only its own signature. Its signature must fail on the data with
    // one bit flipped, and under this run's key. The kept key must also refuse this run's
    // signature.
    const auto signed_data = read_bytes(fixture_file("short-id-data.txt"));
    for (const std::string n : {"1", "2"}) {
        SCOPED_TRACE("short id " + n);
        const std::string pub = base64(read_text(fixture_file("short-id-" + n + ".pub")));
        const std::string sig = base64(read_text(fixture_file("short-id-" + n + ".minisig")));
        auto ok = verify_minisign(pub, sig, signed_data);
        EXPECT_TRUE(ok.ok()) << ok.error().message();
        auto changed = signed_data;
        changed.back() ^= 1;
        EXPECT_FALSE(verify_minisign(pub, sig, changed).ok());
        auto other = verify_minisign(key.public_base64(), sig, signed_data);
        ASSERT_FALSE(other.ok());
        // The run's key has another id, so the refusal names the key before any Ed25519 check.
        EXPECT_NE(other.error().message().find("not with the configured key"), std::string::npos)
            << other.error().message();
        EXPECT_FALSE(verify_minisign(pub, prehashed, data()).ok());
    }
}

TEST_F(Minisign, RejectsChangedDataOtherKeysAndForgedParts) {
    const auto bytes = data();
    const std::string sig_text = unbase64(prehashed);
    const std::string other_text = unbase64(by_other);
    // The key id is the 8 bytes that follow the first 2 bytes of the decoded public-key line.
    const std::string our_key_id = unbase64(lines_of(read_text(key.public_path)).at(1)).substr(2, 8);

    struct Case {
        std::string name;
        std::string signature;  // base64 of the text
        std::vector<std::uint8_t> data;
        std::string error;
    };
    auto tampered = bytes;
    tampered[5000] ^= 1;
    auto longer = bytes;
    longer.push_back(0);
    const std::vector<Case> cases = {
        {"one bit of the data changed", prehashed, tampered, "signature does not match the data"},
        {"one byte appended", legacy, longer, "signature does not match the data"},
        {"empty data", prehashed, {}, "signature does not match the data"},
        {"signed by another key", by_other, bytes, "not with the configured key"},
        {"another key's signature under our key id",
         base64(patch_line_bytes(other_text, 1, [&](std::string& raw) { raw.replace(2, 8, our_key_id); })), bytes,
         "signature does not match the data"},
        {"prehashed flag switched to legacy",
         base64(patch_line_bytes(sig_text, 1, [](std::string& raw) { raw[1] = 'd'; })), bytes,
         "signature does not match the data"},
        {"trusted comment edited", base64([&] {
             // The trusted comment is covered by the global signature, so editing it leaves the
             // data check intact and fails only there.
             auto l = lines_of(sig_text);
             l[2] = "trusted comment: timestamp:2 file:package.bin";
             return join_lines(l);
         }()),
         bytes, "global signature"},
        {"global signature flipped",
         base64(patch_line_bytes(sig_text, 3, [](std::string& raw) { raw[0] = static_cast<char>(raw[0] ^ 0x40); })),
         bytes, "global signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = verify_minisign(key.public_base64(), c.signature, c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
        // rfind at position 0 checks that the message starts with the prefix, so every failure of
        // this kind shares it.
        EXPECT_EQ(r.error().message().rfind("signature verification failed: ", 0), 0u) << r.error().message();
    }
}

// Cut to a length that leaves one character in the last group of four, which no base64 text
// can end with, whatever the length of the key's text and its padding.
std::string cut_inside_a_group(const std::string& b64) {
    // Padding is stripped first so it does not count toward the length. An unpadded length of 56
    // becomes (55 / 4) * 4 + 1 = 53, and 53 mod 4 is 1.
    const std::string unpadded = b64.substr(0, b64.find_last_not_of('=') + 1);
    return unpadded.substr(0, (unpadded.size() - 1) / 4 * 4 + 1);
}

TEST_F(Minisign, BrokenPublicKeysAreRefusedWithTheirReason) {
    for (const auto& [key_name, key_path] : public_keys()) {
        SCOPED_TRACE(key_name);
        const std::string text = read_text(key_path);
        const auto lines = lines_of(text);
        const std::string b64 = base64(text);
        // The untouched key must parse, so each failure below comes from its one change.
        ASSERT_TRUE(parse_public_key(b64).ok());
        struct Case {
            std::string name, base64_key, error;
        };
        const std::vector<Case> cases = {
            {"not base64", "!!not base64!!", "not valid base64"},
            {"base64 cut inside a group", cut_inside_a_group(b64), "not valid base64"},
            {"base64 with its last group cut short", b64.substr(0, b64.size() - 1), "not valid base64"},
            {"empty", "", "expected an untrusted comment line"},
            {"the bare key line", base64(lines[1] + "\n"), "expected an untrusted comment line"},
            {"no untrusted comment", base64("comment\n" + lines[1] + "\n"), "expected an untrusted comment line"},
            {"three lines", base64(text + "extra\n"), "expected an untrusted comment line"},
            {"key line not base64", base64(lines[0] + "\n" + "RW*bad*\n"), "the public key line is not valid base64"},
            {"wrong algorithm", base64(patch_line_bytes(text, 1, [](std::string& raw) { raw[1] = 'x'; })),
             "not an Ed25519 minisign key"},
            {"short key", base64(patch_line_bytes(text, 1, [](std::string& raw) { raw.pop_back(); })),
             "41 bytes instead of 42"},
            {"long key", base64(patch_line_bytes(text, 1, [](std::string& raw) { raw.push_back('x'); })),
             "43 bytes instead of 42"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto k = parse_public_key(c.base64_key);
            ASSERT_FALSE(k.ok());
            EXPECT_NE(k.error().message().find(c.error), std::string::npos) << k.error().message();
            // The same broken keys passed to verify_minisign must fail before any signature work
            // and carry the "invalid public key: " prefix.
            auto r = verify_minisign(c.base64_key, prehashed, data());
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message().rfind("invalid public key: ", 0), 0u) << r.error().message();
        }
    }
}

TEST_F(Minisign, BrokenSignaturesAreRefusedWithTheirReason) {
    const std::string text = unbase64(prehashed);
    const auto lines = lines_of(text);
    struct Case {
        std::string name, base64_sig, error;
    };
    const std::vector<Case> cases = {
        {"not base64", "%%%", "not valid base64"},
        {"empty", "", "expected four lines"},
        {"three lines", base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"), "expected four lines"},
        {"no untrusted comment", base64("x\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n"),
         "expected four lines"},
        {"signature line not base64", base64(lines[0] + "\nRU#\n" + lines[2] + "\n" + lines[3] + "\n"),
         "the signature line is not valid base64"},
        {"unknown algorithm", base64(patch_line_bytes(text, 1, [](std::string& raw) { raw[1] = 'G'; })),
         "unknown algorithm"},
        {"short signature", base64(patch_line_bytes(text, 1, [](std::string& raw) { raw.pop_back(); })),
         "73 bytes instead of 74"},
        {"no trusted comment prefix", base64(lines[0] + "\n" + lines[1] + "\n" + "trusted: x\n" + lines[3] + "\n"),
         "no trusted comment line"},
        {"global signature not base64", base64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n@@@@\n"),
         "the global signature is not valid base64"},
        {"short global signature", base64(patch_line_bytes(text, 3, [](std::string& raw) { raw.resize(32); })),
         "32 bytes instead of 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = parse_signature(c.base64_sig);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().message().find(c.error), std::string::npos) << s.error().message();
        // The same broken signatures passed to verify_minisign carry the "invalid signature: "
        // prefix.
        auto r = verify_minisign(key.public_base64(), c.base64_sig, data());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message().rfind("invalid signature: ", 0), 0u) << r.error().message();
    }
}

TEST_F(Minisign, AcceptsCrLfLineEndingsAndATrailingBlankLine) {
    const auto lines = lines_of(unbase64(prehashed));
    std::string crlf;
    // Every line ends in CR LF, including the last, so both the CR and a trailing CR LF must be
    // tolerated.
    for (const auto& l : lines) crlf += l + "\r\n";
    EXPECT_TRUE(verify_minisign(key.public_base64(), base64(crlf), data()).ok());
    EXPECT_TRUE(verify_minisign(key.public_base64(), base64(join_lines(lines) + "\n"), data()).ok());
}

}  // namespace

namespace {

// Only the untrusted comment may change: every truncation and every single-bit flip anywhere else
// in the signature text must fail, and none may crash.
TEST_F(Minisign, EveryTruncationAndBitFlipOutsideTheUntrustedCommentFails) {
    const auto bytes = data();
    const auto pub = key.public_base64();
    for (const std::string& sig64 : {prehashed, legacy}) {
        const std::string text = unbase64(sig64);
        // Bytes before the first line feed are the untrusted comment, which no signature covers.
        const std::size_t comment_end = text.find('\n');
        ASSERT_NE(comment_end, std::string::npos);
        // Lengths that only drop the final line feed(s) stay valid.
        const std::size_t kept = text.find_last_not_of('\n') + 1;
        for (std::size_t len = 0; len < kept; ++len) {
            SCOPED_TRACE("truncated to " + std::to_string(len));
            EXPECT_FALSE(verify_minisign(pub, base64(text.substr(0, len)), bytes).ok());
        }
        int untrusted_flips_ok = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = text;
                flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
                const bool ok = verify_minisign(pub, base64(flipped), bytes).ok();
                // Flips in the untrusted comment may verify or not. The count above zero shows
                // that the comment is not signed. Any flip from the first line feed onward must
                // fail.
                if (i < comment_end) {
                    untrusted_flips_ok += ok;  // unsigned text; a flip to a line feed breaks the layout
                } else if (ok) {
                    ADD_FAILURE() << "a flip of bit " << bit << " at byte " << i << " still verifies";
                }
            }
        }
        EXPECT_GT(untrusted_flips_ok, 0);
    }
}

// Every flip after the comment line changes the key line or its line feed, and each must make
// verification fail.
TEST_F(Minisign, EveryBitFlipOfThePublicKeyFails) {
    const auto bytes = data();
    const std::string text = read_text(key.public_path);
    const std::size_t comment_end = text.find('\n');
    for (std::size_t i = comment_end + 1; i < text.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = text;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            if (flipped.substr(comment_end + 1) == text.substr(comment_end + 1)) continue;
            EXPECT_FALSE(verify_minisign(base64(flipped), prehashed, bytes).ok()) << "byte " << i << " bit " << bit;
        }
    }
}

}  // namespace
