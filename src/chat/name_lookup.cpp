/*
 * Resolves a host and port with getaddrinfo into TCP endpoints, keeping only IPv4 and IPv6 entries
 * whose address fits an asio endpoint.
 */
#include "chat/name_lookup.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace vellora::chat {

Expected<Endpoints> system_name_lookup(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Asks only for address families the host has an address configured for.
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    return fail(gai_strerror(error));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  Endpoints endpoints;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    boost::asio::ip::tcp::endpoint endpoint;
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    if (entry->ai_addrlen > endpoint.capacity()) continue;
    // The raw sockaddr is copied as is; resize then records its length.
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    endpoint.resize(entry->ai_addrlen);
    endpoints.push_back(endpoint);
  }
  // When every entry was skipped, the lookup still fails.
  if (endpoints.empty()) return fail("no address for " + host);
  return endpoints;
}

}  // namespace vellora::chat
