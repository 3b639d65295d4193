#pragma once
// The online services' one HTTP client: blocking requests, certificates always verified, every body
// read against a cap (reading stops once the cap is passed). Safe for use from several threads.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.hpp"

namespace vellora::account {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum class HttpMethod { Get, Post };

// How long a request may take. A short exchange has one limit for the whole request. A download may
// take longer while its bytes keep coming at a floor rate: it ends once nothing has moved for the
// inactivity limit, and at the latest after the whole limit plus the time the bytes moved so far
// take at the floor rate (so a server that sends a byte now and then is cut off after about the
// whole limit, and a slow but steady one never is).
enum class TimeLimit { Whole, Download };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
  std::size_t max_body = 0;
  TimeLimit limit = TimeLimit::Whole;
  bool follow_https_redirects = false;
};

enum class BodyState { Complete, TooLarge, Interrupted };

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names lower-case, values as sent
  std::string body;     // up to max_body bytes; incomplete unless body_state is Complete
  BodyState body_state = BodyState::Complete;

  // The first header of that (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpClientSettings {
  std::string user_agent = "vask-desktop";
  std::chrono::milliseconds timeout{30'000};     // TimeLimit::Whole, and a download's allowance before the floor rate
  std::chrono::milliseconds inactivity{30'000};  // TimeLimit::Download, and the connection phase
  std::string ca_file;                           // empty: the system's trust store
  std::size_t floor_rate = 16 * 1024;            // TimeLimit::Download, bytes per second (128 kbit/s)
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // An error when no status arrived (no network, name resolution, TLS, time limit); its text is for
  // diagnostics only. Once a status arrived, a failure while reading the body is a BodyState.
  virtual Expected<HttpResponse> send(const HttpRequest& request) = 0;
};

// Over libcurl, opened at the first request (a request fails when it cannot be loaded).
Expected<std::shared_ptr<HttpClient>> make_http_client(HttpClientSettings settings);

}  // namespace vellora::account
