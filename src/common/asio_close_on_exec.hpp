#pragma once
// Asio makes its sockets, and the sockets of accepted connections, without close-on-exec, so a web
// process started meanwhile would inherit them (and with a listener, keep its port). These open and
// accept with the flag set from the start; only modules that use Asio include this header.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <boost/asio/error.hpp>
#include <boost/system/error_code.hpp>

namespace vellora {

inline boost::system::error_code last_system_error() {
  return boost::system::error_code(errno, boost::system::system_category());
}

// Opens `socket` (a socket or an acceptor, not open yet) for `protocol`, close-on-exec.
template <class Socket, class Protocol>
boost::system::error_code open_close_on_exec(Socket& socket, const Protocol& protocol) {
  const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) return last_system_error();
  boost::system::error_code error;
  socket.assign(protocol, fd, error);
  if (error) ::close(fd);
  return error;
}

// Takes one waiting connection from `acceptor` (non-blocking, so that a connection reset before it
// is taken cannot stall the thread) into `socket` (not open yet), close-on-exec; would_block when
// none waits.
template <class Acceptor, class Socket>
boost::system::error_code accept_close_on_exec(Acceptor& acceptor, Socket& socket) {
  int fd;
  do {
    fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EAGAIN ? boost::asio::error::would_block : last_system_error();
  boost::system::error_code error;
  const auto endpoint = acceptor.local_endpoint(error);
  if (!error) socket.assign(endpoint.protocol(), fd, error);
  if (error) ::close(fd);
  return error;
}

}  // namespace vellora
