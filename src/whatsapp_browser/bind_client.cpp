#include "whatsapp_browser/bind_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace quorin::whatsapp_browser {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global state lives for the whole process; it is never torn down because other
// threads may still hold handles at exit.
CURLcode global_init() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

// What the callbacks of one transfer fill in.
struct Transfer {
  CURL* handle = nullptr;
  bool head_done = false;
  long status = 0;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  // The blank line closes a head; 1xx heads are followed by the real one.
  long code = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return length;
  transfer.head_done = true;
  transfer.status = code;
  // A refusal is decided by its status alone; its body is not worth waiting for.
  if (code > 299) return 0;
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer.body.size() + length > bind_body_limit) return 0;
  transfer.body.append(data, length);
  return length;
}

// The first of the desktop's proxies curl can use for `url`: "" for a direct connection (also
// when the lookup fails, as GIO itself then connects directly), nothing when only unusable
// kinds are offered.
std::optional<std::string> proxy_for(platform::ProxyResolver* resolver, const std::string& url) {
  if (!resolver) return std::string();
  const auto proxies = resolver->proxies_for(url);
  if (proxies.empty()) return std::string();
  for (const auto& proxy : proxies) {
    if (proxy == "direct://") return std::string();
    for (const std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"}) {
      if (proxy.starts_with(scheme)) return proxy;
    }
  }
  return std::nullopt;
}

}  // namespace

struct BindClient::Impl {
  std::string url;
  std::shared_ptr<platform::ProxyResolver> proxies;
  HeaderList headers;
  std::mutex template_mutex;
  // Carries every fixed setting; each request runs on its own duplicate, so requests may run
  // concurrently (a curl handle is single-threaded).
  EasyHandle prototype;
};

BindClient::BindClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BindClient::~BindClient() = default;

std::variant<std::unique_ptr<BindClient>, std::string> BindClient::create(Options options) {
  if (const CURLcode code = global_init(); code != CURLE_OK)
    return std::string("cannot initialise libcurl: ") + curl_easy_strerror(code);

  auto impl = std::make_unique<Impl>();
  impl->prototype.reset(curl_easy_init());
  if (!impl->prototype) return std::string("cannot create a libcurl handle");
  impl->headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!impl->headers) return std::string("cannot build the request headers");

  CURL* h = impl->prototype.get();
  const std::string url = options.origin + std::string(bind_endpoint_path);
  impl->url = url;
  impl->proxies = std::move(options.proxies);
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_POST, 1L);
  set(CURLOPT_HTTPHEADER, impl->headers.get());
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(bind_timeout.count()));
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Nothing from the environment: no proxy variables (the proxy is set per request), no ~/.netrc.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  // Worker threads must not receive signals from name resolution time-outs.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  if (!options.ca_file.empty()) set(CURLOPT_CAINFO, options.ca_file.c_str());
  if (code != CURLE_OK) return std::string("cannot configure libcurl: ") + curl_easy_strerror(code);
  return std::unique_ptr<BindClient>(new BindClient(std::move(impl)));
}

BindResponse BindClient::post(const std::string& json_body) {
  EasyHandle handle;
  {
    std::lock_guard lock(impl_->template_mutex);
    handle.reset(curl_easy_duphandle(impl_->prototype.get()));
  }
  if (!handle) return {};
  // A proxy only of kinds curl cannot speak: no way out, as for a failed connection.
  const auto proxy = proxy_for(impl_->proxies.get(), impl_->url);
  if (!proxy) return {};

  Transfer transfer;
  transfer.handle = handle.get();
  CURL* h = handle.get();
  // The tunnel ends at the ERP server: TLS and its verification are end to end as without one.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  if (!proxy->empty()) curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(json_body.size()));
  curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, json_body.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(h);

  BindResponse response;
  if (!transfer.head_done) return response;
  response.status = transfer.status;
  if (code != CURLE_OK) {
    response.stage = BindResponse::Stage::body_failed;
    return response;
  }
  response.stage = BindResponse::Stage::complete;
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace quorin::whatsapp_browser
