// The key-value store's data: one JSON object read from and written to one file.
#include "platform/plugins/store/key_value_store.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>

#include "platform/base/gobject.hpp"

namespace platform {

using detail::GCharPtr;
using detail::GErrorPtr;

namespace {

Result<Json> read_object(const std::string& path, const Json& defaults) {
    GCharPtr text;
    gsize size = 0;
    GErrorPtr error;
    if (!g_file_get_contents(path.c_str(), text.out(), &size, error.out())) {
        if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return defaults;
        return make_error("cannot read store " + path + ": " + error->message);
    }
    Json data = Json::parse(text.get(), text.get() + size, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return make_error("store " + path + " does not hold a JSON object; it is left unchanged");
    return data;
}

}  // namespace

Result<std::string> store_file_path(const std::string& directory, const std::string& name) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                       name.find('\0') == std::string::npos;
    if (!plain)
        return make_error("invalid store path `" + name +
                          "`: a store is named by a plain file name inside the store directory (no `/`, no `..`)");
    if (directory.empty()) return make_error("the store directory is unknown");
    const GCharPtr path(g_build_filename(directory.c_str(), name.c_str(), nullptr));
    return std::string(path.get());
}

KeyValueStore::KeyValueStore(std::string path, Json defaults, bool auto_save)
    : path_(std::move(path)), defaults_(std::move(defaults)), auto_save_(auto_save) {}

Result<KeyValueStore> KeyValueStore::open(std::string path, Json defaults, bool auto_save) {
    if (!defaults.is_object()) defaults = Json::object();
    PLATFORM_TRY(auto data, read_object(path, defaults));
    KeyValueStore store(std::move(path), std::move(defaults), auto_save);
    store.data_ = std::move(data);
    return store;
}

void KeyValueStore::set(const std::string& key, Json value) { data_[key] = std::move(value); }

const Json* KeyValueStore::get(const std::string& key) const {
    const auto it = data_.find(key);
    return it == data_.end() ? nullptr : &*it;
}

bool KeyValueStore::has(const std::string& key) const { return data_.contains(key); }

bool KeyValueStore::erase(const std::string& key) { return data_.erase(key) > 0; }

void KeyValueStore::clear() { data_ = Json::object(); }

void KeyValueStore::reset() { data_ = defaults_; }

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
    PLATFORM_TRY(data_, read_object(path_, defaults_));
    return {};
}

Result<void> KeyValueStore::save() const {
    const GCharPtr dir(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0)
        return make_error("cannot create the store directory " + std::string(dir.get()) + ": " + g_strerror(errno));
    const std::string text = data_.dump(2, ' ', false, Json::error_handler_t::replace);
    GErrorPtr error;
    // Written to a temporary file and renamed: the file is whole or untouched.
    if (!g_file_set_contents(path_.c_str(), text.data(), gssize(text.size()), error.out()))
        return make_error("cannot write store " + path_ + ": " + error->message);
    return {};
}

}  // namespace platform
