#pragma once
// The key-value store plugin: small JSON stores, one file each, in the application's data
// directory (the user's data directory joined with the identifier).
//   load {path, defaults?, autoSave?} -> id     get_store {path} -> id | null
//   set {rid, key, value}   get {rid, key} -> [value, found]   has / delete {rid, key} -> bool
//   clear, reset, keys, values, entries, length, reload, save {rid}
// `path` is a plain file name; autoSave writes the file after every change. A run loads at most
// 64 stores, each of at most kMaxStoreBytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/app/plugin.hpp"
#include "platform/base/result.hpp"
#include "platform/plugins/store/key_value_store.hpp"

namespace platform {

class StorePlugin final : public Plugin {
public:
    StorePlugin() = default;
    // Keeps the stores in `directory` instead of the application's data directory.
    explicit StorePlugin(std::string directory) : directory_(std::move(directory)) {}

    std::string name() const override { return "store"; }
    void initialize(App& app) override;
    bool handle(const std::string& command, Invocation& inv) override;

    const std::string& directory() const { return directory_; }

private:
    Result<std::uint64_t> load(const Invocation& inv);
    KeyValueStore* store_of(const Invocation& inv, std::string& error);

    std::string directory_;
    std::map<std::uint64_t, KeyValueStore> stores_;
    std::map<std::string, std::uint64_t> ids_;  // by file path
    std::uint64_t next_id_ = 1;
};

}  // namespace platform
