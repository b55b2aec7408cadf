// Hash-and-displace over the content table's lookup.
#include "tools/content_packer/perfect_hash.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace tesmor::packer {

namespace {

// Average bucket size: the table has one displacement pair per five keys, rounded up, so 12 keys
// give (12 + 4) / 5 = 2 pairs.
constexpr std::size_t kKeysPerPair = 5;
// Upper bound on the hash keys build_perfect_hash tries before it reports failure.
constexpr int kMaxHashKeys = 1000;

// Places every key for one hash key, or reports that some bucket found no free slots.
bool try_place(std::span<const platform::KeyHashes> hashes, std::size_t npairs, PerfectHash& out) {
    const std::size_t n = hashes.size();
    std::vector<std::vector<std::size_t>> buckets(npairs);
    // Keys are grouped by their g hash into buckets, one bucket per displacement pair; the table
    // has exactly n slots, one per key.
    for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % npairs].push_back(i);

    std::vector<std::size_t> order(npairs);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Larger buckets go first because they are hardest to fit once slots fill up; the stable sort
    // keeps equal-sized buckets in index order, so the result stays deterministic.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t kFreeSlot = static_cast<std::size_t>(-1);
    std::vector<std::size_t> owner(n, kFreeSlot);
    // A slot claimed by the displacement under trial carries that trial's number, so no
    // clearing is needed between trials.
    std::vector<std::uint64_t> trial_mark(n, 0);
    std::uint64_t trial = 0;
    std::vector<std::size_t> candidate;

    out.pairs.assign(npairs, platform::DisplacementPair{0, 0});
    out.slot_of.assign(n, 0);
    for (const std::size_t b : order) {
        const auto& bucket = buckets[b];
        if (bucket.empty()) break;  // sorted largest first: the rest are empty too
        bool placed = false;
        // Pairs are tried in the order (0,0), (0,1), and so on, and the first pair that fits wins,
        // giving up to n * n trials per bucket.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                ++trial;
                candidate.clear();
                bool fits = true;
                for (const std::size_t k : bucket) {
                    const std::size_t slot = platform::displaced_slot(hashes[k], {d1, d2}, n);
                    // A slot is rejected if an earlier bucket owns it or if another key of this
                    // same bucket already took it in this trial.
                    if (owner[slot] != kFreeSlot || trial_mark[slot] == trial) {
                        fits = false;
                        break;
                    }
                    trial_mark[slot] = trial;
                    candidate.push_back(slot);
                }
                if (!fits) continue;
                // Ownership is committed only after the whole bucket has fit, so a failed trial
                // leaves owner untouched.
                for (std::size_t j = 0; j < bucket.size(); ++j) {
                    owner[candidate[j]] = bucket[j];
                    out.slot_of[bucket[j]] = candidate[j];
                }
                out.pairs[b] = {d1, d2};
                placed = true;
            }
        }
        // One unplaceable bucket abandons this hash key; the caller then moves on to the next one.
        if (!placed) return false;
    }
    return true;
}

}  // namespace

// One SplitMix64 step: the state is advanced by a fixed increment and then mixed.
std::uint64_t HashKeySequence::next() noexcept {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

platform::Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
    {
        // Identical keys hash identically and would collide under every displacement, so they are
        // rejected up front; the views point into keys, which outlive the set.
        std::unordered_set<std::string_view> seen;
        for (const auto& k : keys) {
            if (!seen.insert(k).second) return platform::make_error("the key \"" + k + "\" occurs twice");
        }
    }
    if (keys.size() > std::numeric_limits<std::uint32_t>::max()) {
        return platform::make_error("too many keys for 32-bit displacements");
    }

    HashKeySequence sequence;
    PerfectHash out;
    const std::size_t npairs = (keys.size() + kKeysPerPair - 1) / kKeysPerPair;
    std::vector<platform::KeyHashes> hashes(keys.size());
    // With no keys, npairs is 0 and try_place succeeds at once, so the first hash key is returned
    // with hash_keys_tried equal to 1.
    for (int attempt = 1; attempt <= kMaxHashKeys; ++attempt) {
        out.hash_key = sequence.next();
        out.hash_keys_tried = attempt;
        // Every key's hashes depend on the hash key, so they are recomputed on each attempt.
        for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = platform::key_hashes(keys[i], out.hash_key);
        if (try_place(hashes, npairs, out)) return out;
    }
    return platform::make_error("no hash key among the first " + std::to_string(kMaxHashKeys) + " places all " +
                                std::to_string(keys.size()) + " keys");
}

}  // namespace tesmor::packer
