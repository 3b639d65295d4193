#pragma once
// The name lookup the Twitch client connects through: blocking, so the client runs it with
// blocking_call and its connect limit and cancellation cover the lookup too.
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "common/expected.hpp"

namespace vellora::chat {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// The host's addresses for the port, or the failure's text.
using NameLookup = std::function<Expected<Endpoints>(const std::string& host, const std::string& port)>;

// The system's resolver (getaddrinfo).
Expected<Endpoints> system_name_lookup(const std::string& host, const std::string& port);

}  // namespace vellora::chat
