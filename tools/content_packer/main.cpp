// content_packer: packs the content folder into the embedded content table at build time.
//   content_packer --content DIR --out DIR --manifest FILE [--cache DIR] [--jobs N] [--namespace NS]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "tools/content_packer/pack.hpp"

namespace {

// Prints the reason and the usage line to stderr. It returns 2, so a bad command line is told
// apart from a failed pack, which returns 1.
int usage(const char* why) {
    std::fprintf(
        stderr,
        "content_packer: %s\n"
        "usage: content_packer --content DIR --out DIR --manifest FILE [--cache DIR] [--jobs N] [--namespace NS]\n",
        why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tesmor::packer::PackOptions options;
    // Every option takes a value, so a flag given last without one, such as a trailing "--jobs",
    // is reported before anything is read past argv's end.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage(("missing the value of " + std::string(arg)).c_str());
        // Advancing i here makes the loop skip the value on the next turn.
        const char* value = argv[++i];
        if (arg == "--content") {
            options.content_dir = value;
        } else if (arg == "--out") {
            options.out_dir = value;
        } else if (arg == "--manifest") {
            options.manifest = value;
        } else if (arg == "--namespace") {
            options.cpp_namespace = value;
        } else if (arg == "--cache") {
            options.cache_dir = value;
        } else if (arg == "--jobs") {
            char* end = nullptr;
            const long jobs = std::strtol(value, &end, 10);
            // end must have moved and must stop at the terminator, so "" and "8x" are refused. 0
            // is accepted, as the message allows.
            if (end == value || *end != '\0' || jobs < 0 || jobs > 1024)
                return usage("--jobs takes a number from 0 to 1024");
            options.jobs = static_cast<unsigned>(jobs);
        } else {
            return usage(("unknown option " + std::string(arg)).c_str());
        }
    }
    if (options.content_dir.empty() || options.out_dir.empty() || options.manifest.empty()) {
        return usage("--content, --out and --manifest are required");
    }

    // Starts as an error because the result is assigned inside try. An exception from packing
    // becomes an ordinary error, so main never lets one escape.
    platform::Result<tesmor::packer::PackStats> stats = platform::make_error("not run");
    try {
        stats = tesmor::packer::pack_content(options);
    } catch (const std::exception& e) {
        stats = platform::make_error(e.what());
    }
    if (!stats) {
        std::fprintf(stderr, "content_packer: error: %s\n", stats.error().message().c_str());
        return 1;
    }
    // Prints one summary line on stdout. Counts use %zu, and the 64-bit values are cast to
    // unsigned long long to match %llu and %016llx.
    std::printf(
        "content_packer: %zu files in %zu streams (%zu compressed, %zu from cache), %llu bytes stored in %llu, "
        "hash key 0x%016llx\n",
        stats->files, stats->streams, stats->compressed, stats->from_cache,
        static_cast<unsigned long long>(stats->original_bytes), static_cast<unsigned long long>(stats->stored_bytes),
        static_cast<unsigned long long>(stats->hash_key));
    return 0;
}
