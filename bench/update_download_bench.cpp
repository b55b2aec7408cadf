// Update download against curl and minisign: a 50 MB signed package from the loopback HTTPS test
// server, fetched and checked by the updater (download + signature check, in a child process of
// its own) and, alternately in the same run, by the curl command writing it to a file and
// `minisign -V` checking that file, the same work done by the tools. Prints the medians, the
// ratios and the peak memory of each.
//
//   update_download_bench [rounds]            (default 7)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/updater/updater.hpp"
#include "tests/native/support/updater_test_support.hpp"

extern char** environ;

namespace {

constexpr std::size_t kPackageBytes = 50u * 1024 * 1024;

struct Run {
    double seconds = 0;
    long peak_rss_kib = 0;
    int exit_status = -1;
};

Run spawn_and_measure(const std::vector<std::string>& argv) {
    std::vector<char*> cargv;
    std::vector<std::string> args = argv;
    for (auto& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.peak_rss_kib = usage.ru_maxrss;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The child: one download with the updater, the package checked against its signature.
int download_once(const std::string& url, const std::string& signature, const std::string& pubkey,
                  const std::string& ca) {
    platform::updater::Update u;
    u.download_url = url;
    u.signature = signature;
    u.pubkey = pubkey;
    u.http.extra_ca_files = {ca};
    std::uint64_t received = 0;
    auto bytes =
        platform::updater::download(u, [&](std::size_t n, std::optional<std::uint64_t>) { received += n; }, {});
    if (!bytes) {
        std::fprintf(stderr, "download failed: %s\n", bytes.error().message().c_str());
        return 1;
    }
    return bytes->size() == kPackageBytes && received == kPackageBytes ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--one") return download_once(argv[2], argv[3], argv[4], argv[5]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    using namespace updater_test;
    Fixture& fx = fixture();
    const std::string package = fx.dir.file("package-50mb.bin");
    {
        // Written in pieces: a child's peak RSS starts from this process's at spawn time.
        std::FILE* f = std::fopen(package.c_str(), "wb");
        for (std::size_t i = 0; f && i < kPackageBytes / (1024 * 1024); ++i) {
            const auto piece = pattern_bytes(1024 * 1024, static_cast<std::uint32_t>(i + 1));
            std::fwrite(piece.data(), 1, piece.size(), f);
        }
        if (!f || std::fclose(f) != 0) return 1;
    }
    const std::string signature = fx.key.sign(package);
    fx.server->set_routes({{"/download/package.bin", {{"bodyFile", package}}}});
    const std::string url = fx.server->url("/download/package.bin");
    const std::string self = "/proc/self/exe";

    // The tools' copy, checked against the signature file the signing left beside the package.
    const std::string copy = fx.dir.file("package-50mb.curl");
    std::vector<double> ours_s, curl_s, minisign_s, tools_s;
    long ours_rss = 0, curl_rss = 0, minisign_rss = 0;
    for (int i = 0; i < rounds; ++i) {
        const Run ours = spawn_and_measure({self, "--one", url, signature, fx.key.public_base64(), fx.ca});
        const Run curl = spawn_and_measure({"curl", "-sS", "--fail", "-o", copy, "--cacert", fx.ca, url});
        const Run minisign = spawn_and_measure(
            {"minisign", "-V", "-q", "-p", fx.key.public_path, "-m", copy, "-x", package + ".minisig"});
        if (ours.exit_status != 0 || curl.exit_status != 0 || minisign.exit_status != 0) {
            std::fprintf(stderr, "round %d failed (updater %d, curl %d, minisign %d)\n", i, ours.exit_status,
                         curl.exit_status, minisign.exit_status);
            return 1;
        }
        ours_s.push_back(ours.seconds);
        curl_s.push_back(curl.seconds);
        minisign_s.push_back(minisign.seconds);
        tools_s.push_back(curl.seconds + minisign.seconds);
        ours_rss = std::max(ours_rss, ours.peak_rss_kib);
        curl_rss = std::max(curl_rss, curl.peak_rss_kib);
        minisign_rss = std::max(minisign_rss, minisign.peak_rss_kib);
    }
    const double mb = kPackageBytes / (1024.0 * 1024.0);
    const double ours_med = median(ours_s), curl_med = median(curl_s), minisign_med = median(minisign_s),
                 tools_med = median(tools_s);
    std::printf("update download of %.0f MiB over loopback HTTPS, %d rounds (median wall time per process)\n", mb,
                rounds);
    std::printf("  updater (download + signature check): %8.3f s  %8.1f MiB/s  peak RSS %7.1f MiB\n", ours_med,
                mb / ours_med, ours_rss / 1024.0);
    std::printf("  curl -o FILE:                         %8.3f s  %8.1f MiB/s  peak RSS %7.1f MiB\n", curl_med,
                mb / curl_med, curl_rss / 1024.0);
    std::printf("  minisign -V FILE:                     %8.3f s  %8.1f MiB/s  peak RSS %7.1f MiB\n", minisign_med,
                mb / minisign_med, minisign_rss / 1024.0);
    std::printf("  curl, then minisign -V:               %8.3f s  %8.1f MiB/s  peak RSS %7.1f MiB\n", tools_med,
                mb / tools_med, std::max(curl_rss, minisign_rss) / 1024.0);
    std::printf("  throughput ratio updater/curl: %.2f   updater/(curl, then minisign -V): %.2f\n",
                (mb / ours_med) / (mb / curl_med), (mb / ours_med) / (mb / tools_med));
    rusage driver{};
    getrusage(RUSAGE_SELF, &driver);
    std::printf("  (peak RSS includes this driver's own at spawn time: %.1f MiB)\n", driver.ru_maxrss / 1024.0);
    return 0;
}
