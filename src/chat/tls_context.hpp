#pragma once
// TLS client settings shared by the chat clients: peer verification always on, against the system's
// trust store or a given CA file (tests use their own CA).
#include <string>

#include <boost/asio/ssl/context.hpp>

#include "common/expected.hpp"

namespace vellora::chat {

Expected<void> configure_tls_client(boost::asio::ssl::context& context, const std::string& ca_file);

}  // namespace vellora::chat
