#include "chat/http_get.hpp"

#include <curl/curl.h>

namespace vellora::chat {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

int progress(void* keep_going, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& ask = *static_cast<const std::function<bool()>*>(keep_going);
  return ask && !ask() ? 1 : 0;
}

}  // namespace

struct HttpGetClient::Impl {
  std::unique_ptr<CURL, CurlDeleter> handle;
  std::chrono::milliseconds time_limit{};
  std::string ca_file;
};

Expected<std::unique_ptr<HttpGetClient>> HttpGetClient::create(std::chrono::milliseconds time_limit, std::string ca_file) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return fail("libcurl could not be initialised");
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("libcurl could not create a handle");
  return std::make_unique<HttpGetClient>(Private{}, std::make_unique<Impl>(Impl{std::move(handle), time_limit, std::move(ca_file)}));
}

HttpGetClient::HttpGetClient(Private, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpGetClient::~HttpGetClient() = default;

Expected<HttpReply> HttpGetClient::get(const std::string& url, const std::function<bool()>& keep_going) {
  CURL* curl = impl_->handle.get();
  curl_easy_reset(curl);
  HttpReply reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (!impl_->ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, impl_->ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &keep_going);
  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) return fail(curl_easy_strerror(result));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace vellora::chat
