#include "chat/curl_api.hpp"

#include "common/runtime_library.hpp"

namespace vellora::chat {
namespace {

Expected<CurlApi> load_curl() {
  auto library = RuntimeLibrary::open("libcurl.so.4");
  if (!library) return fail(library.error());
  CurlApi api;
  decltype(&curl_global_init) global_init = nullptr;
  library->bind(global_init, "curl_global_init");
  library->bind(api.easy_init, "curl_easy_init");
  library->bind(api.easy_cleanup, "curl_easy_cleanup");
  library->bind(api.easy_reset, "curl_easy_reset");
  library->bind(api.easy_setopt, "curl_easy_setopt");
  library->bind(api.easy_perform, "curl_easy_perform");
  library->bind(api.easy_getinfo, "curl_easy_getinfo");
  library->bind(api.easy_strerror, "curl_easy_strerror");
  if (auto complete = library->complete(); !complete) return fail(complete.error());
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("libcurl could not be initialised");
  return api;
}

}  // namespace

const Expected<CurlApi>& curl_api() {
  static const Expected<CurlApi> api = load_curl();
  return api;
}

}  // namespace vellora::chat
