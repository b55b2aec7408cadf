#pragma once
// One JSON object kept in one file: the key-value store's data.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/app/fwd.hpp"
#include "platform/app/json.hpp"
#include "platform/base/result.hpp"
#include "platform/plugins/store/limits.hpp"

namespace platform {

// The file of store `name` inside `directory`. `name` must be a plain file name: no "/", no
// "..", not absolute and no longer than a file name may be; anything else is refused with a message
// that says so.
Result<std::string> store_file_path(const std::string& directory, const std::string& name);

class KeyValueStore {
public:
    // Reads `path`; a missing file starts from `defaults`. A file that is not one JSON object, is
    // larger than kMaxStoreBytes or nests deeper than any outside JSON may is an error and is left
    // as it is; so are defaults that would make the file larger than kMaxStoreBytes.
    static Result<KeyValueStore> open(std::string path, Json defaults, bool auto_save);

    const std::string& path() const { return path_; }
    bool auto_save() const { return auto_save_; }

    // Refused, leaving the store as it was, when the file would grow beyond kMaxStoreBytes.
    Result<void> set(const std::string& key, Json value);
    const Json* get(const std::string& key) const;  // nothing when absent
    bool has(const std::string& key) const;
    bool erase(const std::string& key);
    void clear();
    void reset();  // back to the defaults given when opened
    std::vector<std::string> keys() const;
    Json values() const;   // array
    Json entries() const;  // array of [key, value]
    std::size_t length() const;

    Result<void> reload();      // the file's content replaces what is held; missing: defaults
    Result<void> save() const;  // the whole object, replacing the file

private:
    KeyValueStore(std::string path, Json defaults, bool auto_save);
    std::string path_;
    Json defaults_;
    Json data_;
    bool auto_save_;
};

}  // namespace platform
