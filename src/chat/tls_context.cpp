/*
 * Turns on peer verification, then loads the default trust paths or the given CA file; the first
 * step to fail gives the error text.
 */
#include "chat/tls_context.hpp"

namespace vellora::chat {

Expected<void> configure_tls_client(boost::asio::ssl::context& context, const std::string& ca_file) {
  boost::system::error_code error;
  context.set_verify_mode(boost::asio::ssl::verify_peer, error);
  if (!error) {
    if (ca_file.empty()) {
      context.set_default_verify_paths(error);
    } else {
      context.load_verify_file(ca_file, error);
    }
  }
  if (error) return fail(error.message());
  return {};
}

}  // namespace vellora::chat
