#pragma once
// A small blocking HTTPS GET client over libcurl: certificates verified, a time limit per request,
// no user agent of its own, and a way to abandon a transfer early.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/expected.hpp"

namespace vellora::chat {

struct HttpReply {
  long status = 0;
  std::string body;
};

// One blocking GET, as HttpGetClient::get makes it: the reply, or a transport failure. keep_going
// is asked while the transfer runs; returning false abandons it.
using HttpGet = std::function<Expected<HttpReply>(const std::string& url, const std::function<bool()>& keep_going)>;

class HttpGetClient {
 public:
  // ca_file empty: the system's trust store.
  static Expected<std::unique_ptr<HttpGetClient>> create(std::chrono::milliseconds time_limit, std::string ca_file = {});
  ~HttpGetClient();
  HttpGetClient(const HttpGetClient&) = delete;
  HttpGetClient& operator=(const HttpGetClient&) = delete;

  // A transport failure of any kind is an error (its text is for diagnostics only). keep_going is
  // asked while the transfer runs; returning false abandons it.
  Expected<HttpReply> get(const std::string& url, const std::function<bool()>& keep_going = {});

 private:
  struct Impl;
  struct Private {};

 public:
  HttpGetClient(Private, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellora::chat
