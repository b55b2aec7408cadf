// The key-value store plugin: its commands over the stores in the application's data directory.
#include "platform/plugins/store/store.hpp"

#include <glib.h>

#include "platform/base/gobject.hpp"

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/invocation.hpp"
#include "platform/plugins/store/limits.hpp"

namespace platform {

// A directory given to the constructor is kept. Otherwise the stores go in the user's data
// directory joined with the application identifier, or with "application" when the identifier is
// empty.
void StorePlugin::initialize(App& app) {
    if (!directory_.empty()) return;
    const std::string& id = app.context().config.identifier;
    const detail::GCharPtr dir(
        g_build_filename(g_get_user_data_dir(), id.empty() ? "application" : id.c_str(), nullptr));
    directory_ = dir.get();
}

// Loading a path that is already loaded answers its existing id and ignores the new defaults and
// autoSave, so two loads of one file share one store.
Result<std::uint64_t> StorePlugin::load(const Invocation& inv) {
    PLATFORM_TRY(const auto name, inv.arg_string("path"));
    PLATFORM_TRY(const auto path, store_file_path(directory_, name));
    if (auto it = ids_.find(path); it != ids_.end()) return it->second;
    // The limit is checked only after the lookup above, so a store that is already loaded can
    // still be asked for while kMaxStores are held.
    if (stores_.size() >= kMaxStores)
        return make_error("no more than " + std::to_string(kMaxStores) + " stores can be loaded; " + name +
                          " is not loaded");

    const Json& args = inv.args();
    Json defaults = Json::object();
    if (auto it = args.find("defaults"); it != args.end() && !it->is_null()) {
        if (!it->is_object()) return make_error(args_error(inv, "defaults", "expected an object"));
        defaults = *it;
    }
    // A boolean is taken as given. An absent or null autoSave leaves auto-save off, and any other
    // value, such as 0 or a string, turns it on.
    bool auto_save = false;
    if (auto it = args.find("autoSave"); it != args.end())
        auto_save = it->is_boolean() ? it->get<bool>() : !it->is_null();

    PLATFORM_TRY(auto store, KeyValueStore::open(path, std::move(defaults), auto_save));
    // Ids count up from next_id_, which starts at 1, so 0 never names a store.
    const std::uint64_t id = next_id_++;
    stores_.emplace(id, std::move(store));
    ids_.emplace(path, id);
    return id;
}

// Fills `error` and answers null when rid is missing, not an integer, negative or not a loaded id.
// The pointer stays valid while the store stays in stores_.
KeyValueStore* StorePlugin::store_of(const Invocation& inv, std::string& error) {
    auto rid = inv.arg_integer("rid");
    if (!rid) {
        error = rid.error().message();
        return nullptr;
    }
    const auto it = stores_.find(std::uint64_t(*rid));
    if (*rid < 0 || it == stores_.end()) {
        error = "no store with id " + std::to_string(*rid) + " is loaded";
        return nullptr;
    }
    return &it->second;
}

// Answers false only for commands other than load, get_store and those in kStoreCommands, leaving
// those to the framework.
bool StorePlugin::handle(const std::string& command, Invocation& inv) {
    if (command == "load") {
        auto id = load(inv);
        if (id)
            inv.resolve(*id);
        else
            inv.reject(id.error().message());
        return true;
    }
    // Only looks up: a name never loaded answers null, and the file is not opened.
    if (command == "get_store") {
        auto name = inv.arg_string("path");
        if (!name) return rejected(inv, name.error().message());
        auto path = store_file_path(directory_, *name);
        if (!path) return rejected(inv, path.error().message());
        const auto it = ids_.find(*path);
        inv.resolve(it == ids_.end() ? Json(nullptr) : Json(it->second));
        return true;
    }

    static const char* const kStoreCommands[] = {"set",  "get",    "has",     "delete", "clear",  "reset",
                                                 "keys", "values", "entries", "length", "reload", "save"};
    bool known = false;
    for (const char* c : kStoreCommands) known = known || command == c;
    if (!known) return false;

    std::string error;
    KeyValueStore* store = store_of(inv, error);
    if (!store) return rejected(inv, error);

    // Only these four take a key; the other commands act on the whole store.
    const bool keyed = command == "set" || command == "get" || command == "has" || command == "delete";
    std::string key;
    if (keyed) {
        auto k = inv.arg_string("key");
        if (!k) return rejected(inv, k.error().message());
        key = *k;
    }

    Json answer = nullptr;
    bool changed = false;
    if (command == "set") {
        auto value = inv.arg("value");
        if (!value) return rejected(inv, value.error().message());
        if (auto ok = store->set(key, std::move(*value)); !ok) return rejected(inv, ok.error().message());
        changed = true;
    } else if (command == "get") {
        const Json* v = store->get(key);
        // The flag tells a stored null from an absent key: a key holding null answers [null,
        // true], a missing one [null, false].
        answer = Json::array({v ? *v : Json(nullptr), v != nullptr});
    } else if (command == "has") {
        answer = store->has(key);
    } else if (command == "delete") {
        answer = store->erase(key);
        // Erasing a missing key is no change, so auto-save does not write the file for it.
        changed = answer.get<bool>();
    } else if (command == "clear") {
        store->clear();
        changed = true;
    } else if (command == "reset") {
        store->reset();
        changed = true;
    } else if (command == "keys") {
        answer = store->keys();
    } else if (command == "values") {
        answer = store->values();
    } else if (command == "entries") {
        answer = store->entries();
    } else if (command == "length") {
        answer = store->length();
    } else if (command == "reload") {
        // reload and save answer null and leave `changed` false, so neither triggers the auto-save
        // write below.
        if (auto ok = store->reload(); !ok) return rejected(inv, ok.error().message());
    } else if (command == "save") {
        if (auto ok = store->save(); !ok) return rejected(inv, ok.error().message());
    }

    // The save comes after the change is held: when it fails the call is rejected, yet the store
    // keeps the new content.
    if (changed && store->auto_save())
        if (auto ok = store->save(); !ok) return rejected(inv, ok.error().message());
    inv.resolve(std::move(answer));
    return true;
}

}  // namespace platform
