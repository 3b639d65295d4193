#pragma once
// libcurl, opened at the first HTTP request rather than at program load (see
// common/runtime_library.hpp), and initialised once for the whole process.
#include <curl/curl.h>

#include "common/expected.hpp"

namespace vellora::chat {

struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The same table on every call; an error when libcurl is missing or cannot start.
const Expected<CurlApi>& curl_api();

// curl_easy_perform with the transfer's sockets made close-on-exec, so that a program started
// meanwhile (a web process) inherits none. libcurl also makes socket pairs no option reaches (its
// wake-up pair, which a reused handle keeps, and the resolver's): those are marked once it returns.
CURLcode perform_close_on_exec(const CurlApi& api, CURL* handle);

}  // namespace vellora::chat
