#include "platform/linux/libsecret_store.hpp"

#include "quorin/build_config.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

namespace quorin::platform {

namespace {

using platform::CredentialLookup;
using platform::CredentialStatus;

// Our own schema, so an unrelated item that happens to carry the same attribute names never
// matches; libsecret adds the schema name as the item's "xdg:schema" attribute.
const SecretSchema* login_schema() {
  static const std::string name = std::string(build::identifier) + ".SavedLogin";
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = name.c_str();
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "service";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = "account";
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Owns the list and the items in it.
class ItemList {
 public:
  explicit ItemList(GList* items) : items_(items) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items_, g_object_unref); }
  std::vector<SecretItem*> items() const {
    std::vector<SecretItem*> out;
    for (GList* node = items_; node; node = node->next) out.push_back(SECRET_ITEM(node->data));
    return out;
  }

 private:
  GList* items_;
};

class Attributes {
 public:
  Attributes(const std::string& service, const std::string& account)
      : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table_.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  GHashTable* get() const { return table_.get(); }

 private:
  std::unique_ptr<GHashTable, HashTableUnref> table_;
};

// A fresh connection to the service for every operation: libsecret's shared instance caches
// properties such as "Locked" and refreshes them only from a running main loop, which the
// blocking pool does not have.
Ref<SecretService> open_service() {
  GError* raw_error = nullptr;
  Ref<SecretService> service(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (error) return nullptr;
  return service;
}

enum class Collection { unlocked, locked, absent, failed };

// The collection new entries go to. Read freshly from the service.
Collection default_collection(SecretService* service, Ref<SecretCollection>* out = nullptr) {
  GError* raw_error = nullptr;
  Ref<SecretCollection> collection(
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw_error));
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  if (error) return Collection::failed;
  if (!collection) return Collection::absent;
  const bool locked = secret_collection_get_locked(collection.get());
  if (out) *out = std::move(collection);
  return locked ? Collection::locked : Collection::unlocked;
}

struct Search {
  bool ok = false;
  std::unique_ptr<ItemList> items;
  std::vector<SecretItem*> unlocked;
  bool any_locked = false;
};

// Searches every collection, locked ones included (the service matches their attributes without
// unlocking them), and never asks to unlock anything.
Search search(SecretService* service, const std::string& service_name, const std::string& account,
              SecretSearchFlags extra) {
  const Attributes attributes(service_name, account);
  GError* raw_error = nullptr;
  GList* found = secret_service_search_sync(service, login_schema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | extra), nullptr,
                                            &raw_error);
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  Search result;
  result.items = std::make_unique<ItemList>(found);
  if (error) return result;
  result.ok = true;
  for (SecretItem* item : result.items->items()) {
    if (secret_item_get_locked(item))
      result.any_locked = true;
    else
      result.unlocked.push_back(item);
  }
  return result;
}

// "Nothing found" is only trustworthy when nothing relevant is locked: a service is free to hide
// the items of a locked collection from a search, and new entries go to the default collection.
CredentialStatus absent_or_failure(SecretService* service) {
  switch (default_collection(service)) {
    case Collection::unlocked:
    case Collection::absent:
      return CredentialStatus::no_entry;
    case Collection::locked:
    case Collection::failed:
      break;
  }
  return CredentialStatus::failure;
}

}  // namespace

LibsecretStore::LibsecretStore(std::string service) : service_(std::move(service)) {}

CredentialLookup LibsecretStore::get(const std::string& account) {
  const auto service = open_service();
  if (!service) return {CredentialStatus::failure, {}};
  const Search found = search(service.get(), service_, account, SECRET_SEARCH_LOAD_SECRETS);
  if (!found.ok || found.any_locked) return {CredentialStatus::failure, {}};
  if (found.unlocked.empty()) return {absent_or_failure(service.get()), {}};

  // Two collections may each hold an entry for the account; the newest one is the current one.
  SecretItem* newest = found.unlocked.front();
  for (SecretItem* item : found.unlocked)
    if (secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(newest));
  if (!value) return {CredentialStatus::failure, {}};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!bytes) return {CredentialStatus::failure, {}};
  return {CredentialStatus::ok, std::string(bytes, length)};
}

CredentialStatus LibsecretStore::set(const std::string& account, const std::string& secret) {
  const auto service = open_service();
  if (!service) return CredentialStatus::failure;
  // Storing into a locked or missing collection would raise an unlock or create prompt and
  // block every saved-login call until someone answers it.
  Ref<SecretCollection> collection;
  if (default_collection(service.get(), &collection) != Collection::unlocked) return CredentialStatus::failure;

  const Attributes attributes(service_, account);
  const std::string label = std::string(build::product_name) + " – " + account;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw_error = nullptr;
  // Replaces an item with the same attributes in that collection.
  const gboolean stored = secret_service_store_sync(
      service.get(), login_schema(), attributes.get(),
      g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get())), label.c_str(), value.get(), nullptr, &raw_error);
  std::unique_ptr<GError, ErrorFree> error(raw_error);
  return stored && !error ? CredentialStatus::ok : CredentialStatus::failure;
}

CredentialStatus LibsecretStore::remove(const std::string& account) {
  const auto service = open_service();
  if (!service) return CredentialStatus::failure;
  const Search found = search(service.get(), service_, account, SECRET_SEARCH_NONE);
  if (!found.ok || found.any_locked) return CredentialStatus::failure;
  if (found.unlocked.empty()) return absent_or_failure(service.get());
  for (SecretItem* item : found.unlocked) {
    GError* raw_error = nullptr;
    const gboolean deleted = secret_item_delete_sync(item, nullptr, &raw_error);
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!deleted || error) return CredentialStatus::failure;
  }
  return CredentialStatus::ok;
}

}  // namespace quorin::platform
