/*
 * Loads libsecret at run time and keeps the save, load and remove of keychain items in the Secret
 * Service's default collection. `open_library` looks up every function by name into a
 * `SecretLibrary` table, and `library()` does that once, keeping either the table or the error
 * text. Each public call then opens a fresh `Session`, builds an attribute table of service and
 * account, and calls libsecret through the table. `Object`, `ErrorSlot`, `ItemList` and
 * `Attributes` release their GLib resources when they go out of scope. Errors become
 * `KeychainFailure::unreachable` when the keyring cannot be used as it is, and `failed` otherwise.
 */
#include "platform/keychain_secret_service.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quenlor::platform {

// The part of the C interface of GLib and libsecret this layer uses, declared from their
// documentation: opaque objects are plain pointers, and only the public structs GError and GList
// are spelled out.
namespace glib {

using gboolean = int;
using GQuark = std::uint32_t;

struct GError {
  GQuark domain;
  int code;
  char* message;
};

struct GList {
  void* data;
  GList* next;
  GList* prev;
};

struct GHashTable;

}  // namespace glib

// The table of function pointers that `open_library` fills. After loading, it is copied once into
// `library_` and only read, so the pointers stay valid for as long as the keychain object lives.
struct SecretLibrary {
  // libsecret
  void* (*service_get_sync)(int flags, void* cancellable, glib::GError** error);
  void* (*collection_for_alias_sync)(void* service, const char* alias, int flags, void* cancellable,
                                     glib::GError** error);
  glib::gboolean (*collection_get_locked)(void* collection);
  int (*service_unlock_sync)(void* service, glib::GList* objects, void* cancellable, glib::GList** unlocked,
                             glib::GError** error);
  glib::GList* (*collection_search_sync)(void* collection, const void* schema, glib::GHashTable* attributes,
                                         int flags, void* cancellable, glib::GError** error);
  void* (*item_create_sync)(void* collection, const void* schema, glib::GHashTable* attributes, const char* label,
                            void* value, int flags, void* cancellable, glib::GError** error);
  glib::gboolean (*item_get_locked)(void* item);
  void* (*item_get_secret)(void* item);
  glib::gboolean (*item_load_secret_sync)(void* item, void* cancellable, glib::GError** error);
  glib::gboolean (*item_delete_sync)(void* item, void* cancellable, glib::GError** error);
  void* (*value_new)(const char* secret, std::ptrdiff_t length, const char* content_type);
  const char* (*value_get)(void* value, std::size_t* length);
  void (*value_unref)(void* value);
  glib::GQuark (*error_get_quark)();
  // GLib and GObject, which libsecret brings along
  glib::GHashTable* (*hash_table_new)(unsigned (*hash)(const void*),
                                      glib::gboolean (*equal)(const void*, const void*));
  unsigned (*str_hash)(const void*);
  glib::gboolean (*str_equal)(const void*, const void*);
  glib::gboolean (*hash_table_insert)(glib::GHashTable* table, void* key, void* value);
  void (*hash_table_unref)(glib::GHashTable* table);
  void (*list_free)(glib::GList* list);
  void (*object_unref)(void* object);
  void (*error_free)(glib::GError* error);
};

namespace {

constexpr const char* library_name = "libsecret-1.so.0";

// Flags and error codes of libsecret's interface.
constexpr int service_open_session = 1 << 1;
constexpr int collection_none = 0;
constexpr int search_all = 1 << 1;
constexpr int search_unlock = 1 << 2;
constexpr int search_load_secrets = 1 << 3;
constexpr int item_create_replace = 1 << 1;
constexpr int secret_error_is_locked = 2;
constexpr int secret_error_no_such_object = 3;

template <class F>
void bind(F& slot, void* symbol) {
  // A `void*` from `dlsym` cannot be cast to a function pointer portably, so its bits are copied
  // instead, and the assertion makes sure both have the same size.
  static_assert(sizeof(F) == sizeof(void*));
  std::memcpy(&slot, &symbol, sizeof slot);
}

// Opens libsecret and finds every function; an error text when anything is missing.
std::expected<SecretLibrary, std::string> open_library() {
  // `RTLD_NOW` resolves the library's symbols when it is opened, so a broken dependency fails here
  // and not at the first call. `RTLD_LOCAL` keeps its symbols out of the global namespace.
  void* handle = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    // `dlerror` can return null, and then the library's name stands in as the error text.
    return std::unexpected(std::string(why != nullptr ? why : library_name));
  }
  SecretLibrary lib{};
  std::string missing;
  // Every slot is written, a null one included, but only the first missing name is kept. If
  // `g_str_hash` and `g_list_free` were both absent, the error would read "libsecret-1.so.0 has no
  // g_str_hash".
  const auto find = [&](auto& slot, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr && missing.empty()) missing = name;
    bind(slot, symbol);
  };
  find(lib.service_get_sync, "secret_service_get_sync");
  find(lib.collection_for_alias_sync, "secret_collection_for_alias_sync");
  find(lib.collection_get_locked, "secret_collection_get_locked");
  find(lib.service_unlock_sync, "secret_service_unlock_sync");
  find(lib.collection_search_sync, "secret_collection_search_sync");
  find(lib.item_create_sync, "secret_item_create_sync");
  find(lib.item_get_locked, "secret_item_get_locked");
  find(lib.item_get_secret, "secret_item_get_secret");
  find(lib.item_load_secret_sync, "secret_item_load_secret_sync");
  find(lib.item_delete_sync, "secret_item_delete_sync");
  find(lib.value_new, "secret_value_new");
  find(lib.value_get, "secret_value_get");
  find(lib.value_unref, "secret_value_unref");
  find(lib.error_get_quark, "secret_error_get_quark");
  find(lib.hash_table_new, "g_hash_table_new");
  find(lib.str_hash, "g_str_hash");
  find(lib.str_equal, "g_str_equal");
  find(lib.hash_table_insert, "g_hash_table_insert");
  find(lib.hash_table_unref, "g_hash_table_unref");
  find(lib.list_free, "g_list_free");
  find(lib.object_unref, "g_object_unref");
  find(lib.error_free, "g_error_free");
  if (!missing.empty()) {
    // The library stays loaded: unloading GLib-based libraries is not safe.
    return std::unexpected(std::string(library_name) + " has no " + missing);
  }
  return lib;
}

std::unexpected<KeychainError> unreachable(std::string text) {
  return std::unexpected(KeychainError{KeychainFailure::unreachable, std::move(text)});
}

// A reference to a GObject, released when dropped.
class Object {
public:
  // A null object is accepted and never released, which lets a failed call be wrapped before it is
  // checked. A move leaves null behind, so only one owner calls `object_unref`.
  Object(const SecretLibrary& lib, void* object) : lib_(&lib), object_(object) {}
  Object(Object&& other) noexcept : lib_(other.lib_), object_(std::exchange(other.object_, nullptr)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() {
    if (object_ != nullptr) lib_->object_unref(object_);
  }
  void* get() const { return object_; }

private:
  const SecretLibrary* lib_;
  void* object_;
};

// The GError slot of one call, freed when dropped.
class ErrorSlot {
public:
  explicit ErrorSlot(const SecretLibrary& lib) : lib_(lib) {}
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { clear(); }

  // Any earlier error is freed before the slot is handed out again. One `ErrorSlot` can therefore
  // be passed to several calls in turn without leaking, and `failed()` then reflects only the last
  // call.
  glib::GError** out() {
    clear();
    return &error_;
  }
  bool failed() const { return error_ != nullptr; }
  std::string text() const {
    return error_ != nullptr && error_->message != nullptr ? error_->message : "unknown error";
  }
  // A locked collection or a missing object means the keyring cannot be used as it is; any
  // other failure comes from the keychain service itself.
  KeychainError error() const {
    // The domain is compared with libsecret's error quark, so an error from another domain that
    // shares code 2 or 3 still counts as `failed`.
    const bool cannot_use =
        error_ != nullptr && error_->domain == lib_.error_get_quark() &&
        (error_->code == secret_error_is_locked || error_->code == secret_error_no_such_object);
    // With no GError at all, for example when a call returned null without setting one, the result
    // is `failed` with the text "unknown error".
    return {cannot_use ? KeychainFailure::unreachable : KeychainFailure::failed, text()};
  }

private:
  void clear() {
    if (error_ != nullptr) lib_.error_free(std::exchange(error_, nullptr));
  }

  const SecretLibrary& lib_;
  glib::GError* error_ = nullptr;
};

// The list of items a search found, each released with the list.
class ItemList {
public:
  ItemList(const SecretLibrary& lib, glib::GList* list) : lib_(lib), list_(list) {}
  ItemList(ItemList&& other) noexcept : lib_(other.lib_), list_(std::exchange(other.list_, nullptr)) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() {
    // `list_free` frees only the list's nodes, so each item's reference is dropped first, or the
    // items would leak.
    for (glib::GList* node = list_; node != nullptr; node = node->next) {
      lib_.object_unref(node->data);
    }
    if (list_ != nullptr) lib_.list_free(list_);
  }
  glib::GList* begin() const { return list_; }

private:
  const SecretLibrary& lib_;
  glib::GList* list_;
};

// The attributes that mark an item: its service name and account (borrowed texts).
class Attributes {
public:
  // The table is made without destroy functions and borrows its keys and values. The keys are
  // string literals, but the values point into `item`'s strings, so the `KeychainItem` must
  // outlive the `Attributes`.
  Attributes(const SecretLibrary& lib, const KeychainItem& item)
      : lib_(lib), table_(lib.hash_table_new(lib.str_hash, lib.str_equal)) {
    lib.hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(item.service().c_str()));
    lib.hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(item.account().c_str()));
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { lib_.hash_table_unref(table_); }
  glib::GHashTable* get() const { return table_; }

private:
  const SecretLibrary& lib_;
  glib::GHashTable* table_;
};

// A connection to the Secret Service with its default collection.
struct Session {
  // The members are destroyed in reverse order, so `collection` is released before `service`.
  const SecretLibrary& lib;
  Object service;
  Object collection;
};

// Connects to the Secret Service through libsecret, when it could be loaded.
std::expected<Session, KeychainError> open_session(
    const std::expected<const SecretLibrary*, KeychainError>& loaded) {
  if (!loaded) return std::unexpected(loaded.error());
  const SecretLibrary& lib = **loaded;
  ErrorSlot error(lib);
  // A null service is always reported as unreachable, whatever the error's domain or code.
  Object service(lib, lib.service_get_sync(service_open_session, nullptr, error.out()));
  if (service.get() == nullptr) return unreachable(error.text());
  Object collection(
      lib, lib.collection_for_alias_sync(service.get(), "default", collection_none, nullptr, error.out()));
  // The error is checked before the null result, so that it is classified by `ErrorSlot::error`. A
  // null collection with no error means the "default" alias names no collection.
  if (error.failed()) return std::unexpected(error.error());
  if (collection.get() == nullptr) return unreachable("there is no default keyring");
  return Session{lib, std::move(service), std::move(collection)};
}

// The items of the default collection that carry the attributes of `item`.
std::expected<ItemList, KeychainError> find_items(const Session& session, const KeychainItem& item, int flags) {
  const SecretLibrary& lib = session.lib;
  const Attributes attributes(lib, item);
  ErrorSlot error(lib);
  // With a null schema, the search matches any item that carries both attributes. The caller's
  // flags decide whether it unlocks, loads secrets or returns every match.
  ItemList found(lib, lib.collection_search_sync(session.collection.get(), nullptr, attributes.get(), flags,
                                                 nullptr, error.out()));
  if (error.failed()) return std::unexpected(error.error());
  return found;
}

// Asks the service to unlock the default collection when it is locked (the desktop may prompt
// for the password); a keyring that stays locked is unreachable.
std::expected<void, KeychainError> unlock(const Session& session) {
  const SecretLibrary& lib = session.lib;
  // An unlocked collection needs no call to the service.
  if (!lib.collection_get_locked(session.collection.get())) return {};
  ErrorSlot error(lib);
  // A single node on the stack stands in for the list of objects to unlock. It is not allocated by
  // GLib, so it is never passed to `list_free`. The list of unlocked objects is not requested.
  glib::GList objects{session.collection.get(), nullptr, nullptr};
  // The call returns how many objects it unlocked. Zero with no error means the collection stayed
  // locked.
  const int unlocked = lib.service_unlock_sync(session.service.get(), &objects, nullptr, nullptr, error.out());
  if (error.failed()) return std::unexpected(error.error());
  if (unlocked == 0) return unreachable("the keyring is locked");
  return {};
}

std::string label_of(const KeychainItem& item) { return "Quenlor sign-in " + item.account(); }

}  // namespace

SecretServiceKeychain::SecretServiceKeychain() = default;
SecretServiceKeychain::~SecretServiceKeychain() = default;

std::expected<const SecretLibrary*, KeychainError> SecretServiceKeychain::library() {
  // Only the first call loads the library, and concurrent callers wait for it. A failed load is
  // kept and never retried, so every later call reports the same text.
  std::call_once(loaded_, [this] {
    auto opened = open_library();
    if (opened) {
      library_ = std::make_unique<const SecretLibrary>(*opened);
    } else {
      load_error_ = std::move(opened.error());
    }
  });
  // `library_` is null exactly when the load failed.
  if (!library_) return unreachable(load_error_);
  return library_.get();
}

std::expected<void, KeychainError> SecretServiceKeychain::save(const KeychainItem& item, std::string_view secret) {
  // Each call opens a new session. Only the loaded library is shared between calls.
  auto session = open_session(library());
  if (!session) return std::unexpected(session.error());
  const SecretLibrary& l = session->lib;
  // `save` unlocks the collection itself, while `load` and `remove` ask the search to unlock
  // instead.
  if (auto unlocked = unlock(*session); !unlocked) return unlocked;

  const Attributes attributes(l, item);
  // libsecret copies the secret into memory of its own that it wipes when it is released.
  void* value = l.value_new(secret.data(), static_cast<std::ptrdiff_t>(secret.size()), "text/plain");
  ErrorSlot error(l);
  // With `item_create_replace`, an existing item with the same attributes is replaced rather than
  // duplicated.
  Object created(l, l.item_create_sync(session->collection.get(), nullptr, attributes.get(),
                                       label_of(item).c_str(), value, item_create_replace, nullptr, error.out()));
  // The value is released on both the success and the failure paths.
  l.value_unref(value);
  if (created.get() == nullptr) return std::unexpected(error.error());
  return {};
}

std::expected<KeychainRead, KeychainError> SecretServiceKeychain::load(const KeychainItem& item,
                                                                       const SecretReader& read) {
  auto session = open_session(library());
  if (!session) return std::unexpected(session.error());
  const SecretLibrary& l = session->lib;
  // Without `search_all`, libsecret returns at most the first matching item, so only that one is
  // read.
  const auto found = find_items(*session, item, search_unlock | search_load_secrets);
  if (!found) return std::unexpected(found.error());
  // An empty list, a null head, means that no item matches.
  if (found->begin() == nullptr) return KeychainRead::none;

  void* first = found->begin()->data;
  ErrorSlot error(l);
  // An item that is still locked after the unlocking search is unreachable, not missing.
  if (l.item_get_locked(first)) return unreachable("the keyring is locked");
  // The secret may not have been loaded with the search. It is then fetched with a separate call
  // and read again, and if it is still null the item is `malformed`.
  void* value = l.item_get_secret(first);
  if (value == nullptr) {
    if (!l.item_load_secret_sync(first, nullptr, error.out())) {
      return std::unexpected(error.error());
    }
    value = l.item_get_secret(first);
  }
  if (value == nullptr) return KeychainRead::malformed;
  std::size_t length = 0;
  const char* bytes = l.value_get(value, &length);
  // The bytes are handed to `read` while `value` is still held, since they belong to it and are
  // released right after. Null bytes become an empty view.
  read(std::string_view(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0));
  l.value_unref(value);
  return KeychainRead::found;
}

std::expected<bool, KeychainError> SecretServiceKeychain::remove(const KeychainItem& item) {
  auto session = open_session(library());
  if (!session) return std::unexpected(session.error());
  const SecretLibrary& l = session->lib;
  // `search_all` makes every matching item a candidate for deletion.
  const auto found = find_items(*session, item, search_all | search_unlock);
  if (!found) return std::unexpected(found.error());
  ErrorSlot error(l);
  bool removed = false;
  // The first locked item or failed deletion ends the loop, and items deleted before it stay
  // deleted. The result is true if at least one item went, and false when nothing matched.
  for (glib::GList* node = found->begin(); node != nullptr; node = node->next) {
    if (l.item_get_locked(node->data)) return unreachable("the keyring is locked");
    if (!l.item_delete_sync(node->data, nullptr, error.out())) {
      return std::unexpected(error.error());
    }
    removed = true;
  }
  return removed;
}

}  // namespace quenlor::platform
