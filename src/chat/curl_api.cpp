/*
 * Loads libcurl by name at run time, binds the functions it uses into a CurlApi table, and runs
 * curl_global_init once. curl_api keeps that result in a function-local static, so a failed load
 * or start is remembered and never retried. perform_close_on_exec wraps curl_easy_perform so the
 * sockets libcurl opens are close-on-exec.
 */
#include "chat/curl_api.hpp"

#include <sys/socket.h>

#include "common/close_on_exec.hpp"
#include "common/runtime_library.hpp"

namespace vellora::chat {
namespace {

Expected<CurlApi> load_curl() {
  Expected<CurlApi> api = RuntimeLibrary::load<CurlApi>("libcurl.so.4", [](RuntimeLibrary& library, CurlApi& table) {
    library.bind(table.global_init, "curl_global_init");
    library.bind(table.easy_init, "curl_easy_init");
    library.bind(table.easy_cleanup, "curl_easy_cleanup");
    library.bind(table.easy_reset, "curl_easy_reset");
    library.bind(table.easy_setopt, "curl_easy_setopt");
    library.bind(table.easy_perform, "curl_easy_perform");
    library.bind(table.easy_getinfo, "curl_easy_getinfo");
    library.bind(table.easy_strerror, "curl_easy_strerror");
    library.bind(table.slist_append, "curl_slist_append");
    library.bind(table.slist_free_all, "curl_slist_free_all");
  });
  if (api && api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("libcurl could not be initialised");
  return api;
}

curl_socket_t open_close_on_exec_socket(void*, curlsocktype, curl_sockaddr* address) {
  // Adds SOCK_CLOEXEC to the socket type libcurl asks for; a failing socket() returns -1, which
  // libcurl treats as a failed open.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

CURLcode perform_close_on_exec(const CurlApi& api, CURL* handle) {
  api.easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_close_on_exec_socket);
  const CURLcode code = api.easy_perform(handle);
  // Runs whatever perform returned, to mark descriptors the socket callback never saw.
  close_on_exec_everywhere();
  return code;
}

const Expected<CurlApi>& curl_api() {
  static const Expected<CurlApi> api = load_curl();
  return api;
}

}  // namespace vellora::chat
