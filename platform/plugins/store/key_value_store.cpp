// One JSON object kept in one file: the key-value store's data, bounded in size on disk.
#include "platform/plugins/store/key_value_store.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/base/gobject.hpp"
#include "platform/base/json_document.hpp"
#include "platform/base/regular_file.hpp"
#include "platform/base/text.hpp"

namespace platform {

using detail::GCharPtr;
using detail::GErrorPtr;

namespace {

// The bound in whole MiB, for error messages.
std::string too_large() { return "larger than " + std::to_string(kMaxStoreBytes >> 20) + " MiB"; }

// The library's own writer, stopped where the text passes kMaxStoreBytes: a value that would
// write far more, say from deep indentation, costs no more than the bound.
class BoundedText final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    // Thrown by room_for to unwind out of the serializer; file_text catches it and nothing else
    // does.
    struct Full {};
    void write_character(char c) override {
        room_for(1);
        text.push_back(c);
    }
    void write_characters(const char* s, std::size_t length) override {
        room_for(length);
        text.append(s, length);
    }
    std::string text;

private:
    // Written as a subtraction so it cannot overflow. This relies on text never passing
    // kMaxStoreBytes, which holds because every append is checked first.
    void room_for(std::size_t length) const {
        if (length > kMaxStoreBytes - text.size()) throw Full{};
    }
};

// The text of the file that holds `data`; none when it would be larger than kMaxStoreBytes.
std::optional<std::string> file_text(const Json& data) {
    auto out = std::make_shared<BoundedText>();
    // The replace handler writes U+FFFD for invalid UTF-8 in strings instead of throwing, so only
    // Full ends a dump early.
    nlohmann::detail::serializer<Json> writer(out, ' ', Json::error_handler_t::replace);
    try {
        // Pretty-printed with an indent of 2 and without ASCII escaping. This is the layout save
        // writes, so the size tested here is the size of the file.
        writer.dump(data, true, false, 2);
    } catch (const BoundedText::Full&) {
        return std::nullopt;
    }
    return std::move(out->text);
}

Result<Json> read_object(const std::string& path, const Json& defaults) {
    // On failure, a stat tells the cases apart. A missing file is a store never saved and yields
    // the defaults; a regular file over the bound, or anything else, is an error that leaves the
    // file alone.
    auto text = read_regular_file(path, kMaxStoreBytes);
    if (!text) {
        GStatBuf st;
        if (g_stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return defaults;
            return make_error("cannot read store " + path + ": " + g_strerror(errno));
        }
        if (S_ISREG(st.st_mode) && std::size_t(st.st_size) > kMaxStoreBytes)
            return make_error("store " + path + " is " + too_large() + "; it is left unchanged");
        return make_error("cannot read store " + path + ": it is no readable regular file");
    }
    auto data = parse_json_document<Json>(*text);
    if (!data) return make_error("store " + path + " is " + data.error().message() + "; it is left unchanged");
    // Only a top-level object is accepted, so data_ is always an object.
    if (data->is_discarded() || !data->is_object())
        return make_error("store " + path + " does not hold a JSON object; it is left unchanged");
    return std::move(*data);
}

}  // namespace

Result<std::string> store_file_path(const std::string& directory, const std::string& name) {
    // For example, "settings.json" becomes directory/settings.json, while "a/b", ".." and "" are
    // refused. The name is checked before the directory.
    const bool plain = !name.empty() && name.size() <= kMaxStoreFileName && name != "." && name != ".." &&
                       name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    if (!plain)
        return make_error("invalid store path `" + quoted_prefix(name) +
                          "`: a store is named by a plain file name inside the store directory (no `/`, no `..`)");
    if (directory.empty()) return make_error("the store directory is unknown");
    const GCharPtr path(g_build_filename(directory.c_str(), name.c_str(), nullptr));
    return std::string(path.get());
}

KeyValueStore::KeyValueStore(std::string path, Json defaults, bool auto_save)
    : path_(std::move(path)), defaults_(std::move(defaults)), auto_save_(auto_save) {}

Result<KeyValueStore> KeyValueStore::open(std::string path, Json defaults, bool auto_save) {
    // Defaults that alone pass the bound are refused before reading, since reset() could bring
    // them back and make the store impossible to save.
    if (!defaults.is_object()) defaults = Json::object();
    if (!file_text(defaults))
        return make_error("store " + path + " would be " + too_large() + " with these defaults; it is not loaded");
    PLATFORM_TRY(auto data, read_object(path, defaults));
    KeyValueStore store(std::move(path), std::move(defaults), auto_save);
    store.data_ = std::move(data);
    return store;
}

// Inserts on trial, serializes the whole object to test the bound, and on failure puts back the
// earlier value or removes the key, leaving data_ as it was. Each set therefore costs one full
// serialization.
Result<void> KeyValueStore::set(const std::string& key, Json value) {
    const auto it = data_.find(key);
    std::optional<Json> before;
    if (it != data_.end()) before = std::move(*it);
    data_[key] = std::move(value);
    if (file_text(data_)) return {};
    if (before)
        data_[key] = std::move(*before);
    else
        data_.erase(key);
    return make_error("store " + path_ + " would be " + too_large() + "; `" + quoted_prefix(key) + "` is not set");
}

// The pointer refers into data_, so a later change to data_ may invalidate it.
const Json* KeyValueStore::get(const std::string& key) const {
    const auto it = data_.find(key);
    return it == data_.end() ? nullptr : &*it;
}

bool KeyValueStore::has(const std::string& key) const { return data_.contains(key); }

// erase, clear and reset change only the memory copy and never check the bound; save writes the
// file.
bool KeyValueStore::erase(const std::string& key) { return data_.erase(key) > 0; }

void KeyValueStore::clear() { data_ = Json::object(); }

void KeyValueStore::reset() { data_ = defaults_; }

// keys, values and entries all follow data_'s iteration order, so their i-th elements belong
// together.
std::vector<std::string> KeyValueStore::keys() const {
    std::vector<std::string> out;
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
    return out;
}

Json KeyValueStore::values() const {
    Json out = Json::array();
    for (const auto& v : data_) out.push_back(v);
    return out;
}

Json KeyValueStore::entries() const {
    Json out = Json::array();
    for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(Json::array({it.key(), it.value()}));
    return out;
}

std::size_t KeyValueStore::length() const { return data_.size(); }

Result<void> KeyValueStore::reload() {
    // Reads the file again; when the file is gone, data_ becomes the defaults.
    PLATFORM_TRY(data_, read_object(path_, defaults_));
    return {};
}

Result<void> KeyValueStore::save() const {
    const GCharPtr dir(g_path_get_dirname(path_.c_str()));
    // Parents are created as needed, with mode 0700 for new directories.
    if (g_mkdir_with_parents(dir.get(), 0700) != 0)
        return make_error("cannot create the store directory " + std::string(dir.get()) + ": " + g_strerror(errno));
    // Only a file read in a terser layout than the one written can get here.
    const auto text = file_text(data_);
    if (!text) return make_error("store " + path_ + " would be " + too_large() + "; it is not written");
    GErrorPtr error;
    // Written to a temporary file and renamed: the file is whole or untouched.
    if (!g_file_set_contents(path_.c_str(), text->data(), gssize(text->size()), error.out()))
        return make_error("cannot write store " + path_ + ": " + error->message);
    return {};
}

}  // namespace platform
