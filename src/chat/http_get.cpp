/*
 * Wraps one reused libcurl easy handle. create loads the library and makes the handle. Each get
 * resets it, sets that request's options, performs the transfer and reads the status code. Since
 * every get shares the one handle, calls on the same client must not overlap.
 */
#include "chat/http_get.hpp"

#include "chat/curl_api.hpp"

namespace vellora::chat {
namespace {

struct CurlDeleter {
  decltype(&curl_easy_cleanup) cleanup;
  void operator()(CURL* handle) const { cleanup(handle); }
};

// Returning the full byte count tells libcurl the data was taken; any other count would end the
// transfer with an error.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// An empty keep_going never stops the transfer; a non-zero return makes libcurl abandon it.
int progress(void* keep_going, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& ask = *static_cast<const std::function<bool()>*>(keep_going);
  return ask && !ask() ? 1 : 0;
}

}  // namespace

struct HttpGetClient::Impl {
  const CurlApi& curl;
  std::unique_ptr<CURL, CurlDeleter> handle;
  std::chrono::milliseconds time_limit{};
  std::string ca_file;
};

Expected<std::unique_ptr<HttpGetClient>> HttpGetClient::create(std::chrono::milliseconds time_limit, std::string ca_file) {
  const Expected<CurlApi>& api = curl_api();
  if (!api) return fail(api.error());
  // The deleter holds curl_easy_cleanup from the loaded table, since libcurl is reached only
  // through that table.
  std::unique_ptr<CURL, CurlDeleter> handle(api->easy_init(), CurlDeleter{api->easy_cleanup});
  if (!handle) return fail("libcurl could not create a handle");
  return std::make_unique<HttpGetClient>(Private{},
                                         std::make_unique<Impl>(Impl{*api, std::move(handle), time_limit, std::move(ca_file)}));
}

HttpGetClient::HttpGetClient(Private, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpGetClient::~HttpGetClient() = default;

Expected<HttpReply> HttpGetClient::get(const std::string& url, const std::function<bool()>& keep_going) {
  const CurlApi& api = impl_->curl;
  CURL* curl = impl_->handle.get();
  // Reset drops the previous request's options, so each get starts from its own settings only.
  api.easy_reset(curl);
  HttpReply reply;
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->time_limit.count()));
  // Keeps libcurl from using signals for its timeouts, which do not mix with threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A name lookup still running when the limit passes or the transfer is abandoned is left to its
  // own thread: without this libcurl waits for it, however long the system's resolver stalls.
  api.easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 requires the certificate's name to match the URL's host.
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  // An empty string accepts every encoding libcurl can decode, and the body arrives decoded.
  api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (!impl_->ca_file.empty()) api.easy_setopt(curl, CURLOPT_CAINFO, impl_->ca_file.c_str());
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  api.easy_setopt(curl, CURLOPT_XFERINFODATA, &keep_going);
  CURLcode result = perform_close_on_exec(api, curl);
  // Only transport failures are errors; a reply with status 404 or 500 is still returned as a
  // reply.
  if (result != CURLE_OK) return fail(api.easy_strerror(result));
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace vellora::chat
