/*
 * Implements the HTTP client over libcurl, which is loaded at run time. send checks that libcurl
 * loaded, borrows a handle from a small pool, and hands it to perform. perform resets the handle,
 * sets the request's options and runs it, while the header, body and progress callbacks all write
 * into one Transfer kept on perform's stack. The callbacks enforce the body cap and the download
 * time limits by returning values that make libcurl abort. perform then turns libcurl's code and
 * the status into an error, a complete response, or a response whose body_state says why reading
 * stopped.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "account/http_client.hpp"
#include "chat/curl_api.hpp"

namespace vellora::account {
namespace {

using chat::CurlApi;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Header lines arrive with their CRLF, so only the end also strips CR and LF; both ends strip the
// spaces and tabs around a name or value.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

using Clock = std::chrono::steady_clock;

// What one transfer collects while libcurl runs it.
struct Transfer {
  std::size_t max_body = 0;
  HttpResponse response;
  bool too_large = false;
  // Download limits: the transfer ends once no byte moved for `inactivity`, or once it has taken longer
  // than `allowance` plus the time its bytes so far take at `floor_rate` (bytes per second).
  std::chrono::milliseconds inactivity{0};
  std::chrono::milliseconds allowance{0};
  std::size_t floor_rate = 1;
  Clock::time_point started = Clock::now();
  Clock::time_point last_activity = started;
  curl_off_t moved = 0;

  // The deadline grows with the bytes moved. With allowance 30 s, floor_rate 16384 and 1,638,400
  // bytes moved, earned is 100 s, so the transfer is cut after 130 s.
  bool too_slow(Clock::time_point now) const {
    const auto earned = std::chrono::duration<double>(static_cast<double>(moved) / static_cast<double>(floor_rate));
    return now - started > allowance + earned;
  }

  // Records why the transfer stopped, so perform can tell a capped body from an interrupted one; a
  // total exactly equal to max_body is still accepted.
  bool refuse(std::size_t total) {
    if (total <= max_body) return false;
    too_large = true;
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer.response.headers.clear();  // a new response: an interim one or a redirect came first
    return line.size();
  }
  const auto colon = line.find(':');
  // Lines without a colon, such as the blank line that closes the headers, are skipped; libcurl
  // needs the full length back or it aborts.
  if (colon == std::string_view::npos) return line.size();
  std::string name = lower(trim(line.substr(0, colon)));
  std::string_view value = trim(line.substr(colon + 1));
  if (name == "content-length") {
    std::size_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Only a value made wholly of digits is used; any other value is still stored as a header but
    // neither caps nor reserves. Returning 0 makes libcurl stop with a write error, and perform
    // reports that as TooLarge once a status is known.
    if (error == std::errc() && end == value.data() + value.size()) {
      if (transfer.refuse(length)) return 0;  // too large before a byte of the body is read
      transfer.response.body.reserve(length);
    }
  }
  transfer.response.headers.emplace_back(std::move(name), std::string(value));
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const std::size_t bytes = size * count;
  // Returning anything but bytes aborts the transfer, and the chunk that would pass the cap is not
  // kept. With a 2,097,152 cap, 2,097,000 bytes held and 200 more arriving, the total of 2,097,200
  // is refused and the body stays at 2,097,000 bytes.
  if (transfer.refuse(transfer.response.body.size() + bytes)) return 0;
  transfer.response.body.append(data, bytes);
  return bytes;
}

int on_progress(void* target, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(target);
  const auto now = Clock::now();
  // A change in the combined up and down count marks activity; a nonzero return below makes
  // libcurl abort the transfer.
  if (downloaded + uploaded != transfer.moved) {
    transfer.moved = downloaded + uploaded;
    transfer.last_activity = now;
  }
  return now - transfer.last_activity > transfer.inactivity || transfer.too_slow(now) ? 1 : 0;
}

// libcurl is opened at the first request, not when the client is made at start.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}
  ~CurlHttpClient() override {
    for (CURL* handle : idle_) api().easy_cleanup(handle);
  }

  Expected<HttpResponse> send(const HttpRequest& request) override {
    // This check comes first because api() dereferences the loaded table without checking it.
    if (const Expected<CurlApi>& loaded = chat::curl_api(); !loaded) return fail(loaded.error());
    CURL* handle = take_handle();
    if (!handle) return fail("libcurl could not create a handle");
    auto result = perform(handle, request);
    give_back(handle);
    return result;
  }

 private:
  // Idle handles keep their connections open for the next request to the same server.
  CURL* take_handle() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return api().easy_init();
  }
  void give_back(CURL* handle) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < 4) {
      idle_.push_back(handle);
      return;
    }
    api().easy_cleanup(handle);
  }

  void set_limits(CURL* curl, TimeLimit limit, Transfer& transfer) const {
    // Short exchanges get libcurl's overall timeout and no progress callback, because easy_reset
    // leaves progress reporting switched off.
    if (limit == TimeLimit::Whole) {
      api().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count()));
      return;
    }
    // libcurl's own low-speed check averages over several seconds; this ends the transfer as soon
    // as nothing has moved for the whole limit, and bounds the whole transfer by its size.
    transfer.inactivity = settings_.inactivity;
    transfer.allowance = settings_.timeout;
    // Kept at 1 or more because too_slow divides by it.
    transfer.floor_rate = std::max<std::size_t>(settings_.floor_rate, 1);
    api().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.inactivity.count()));
    api().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    api().easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }

  Expected<HttpResponse> perform(CURL* curl, const HttpRequest& request) {
    // easy_reset clears every option the previous request set, while the handle keeps its open
    // connections, so each request starts from the defaults.
    api().easy_reset(curl);
    Transfer transfer;
    transfer.max_body = request.max_body;
    api().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    api().easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    api().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    if (!settings_.ca_file.empty()) api().easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file.c_str());
    if (request.follow_https_redirects) {
      api().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
      api().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
      api().easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    }
    set_limits(curl, request.limit, transfer);

    // An empty "Expect:" header stops libcurl from sending Expect: 100-continue and waiting before
    // a POST body.
    curl_slist* headers = api().slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : request.headers) {
      const std::string line = name + ": " + value;
      if (curl_slist* more = api().slist_append(headers, line.c_str())) headers = more;
    }
    api().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.method == HttpMethod::Post) {
      // POSTFIELDS does not copy the body, so it must outlive the transfer: either the request's
      // own string or the empty_ member, never a temporary.
      const std::string& body = request.body ? *request.body : empty_;
      api().easy_setopt(curl, CURLOPT_POST, 1L);
      api().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      api().easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    } else {
      api().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    api().easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    api().easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    api().easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    api().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = chat::perform_close_on_exec(api(), curl);
    // The handle goes back to the pool, so its header pointer is cleared before the list is freed.
    api().easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    api().slist_free_all(headers);

    long status = 0;
    api().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    if (code == CURLE_OK) return std::move(transfer.response);
    // When no status arrived, nothing answered and libcurl's error text is returned. When a status
    // did arrive, the partial response is returned and body_state separates a cap from any other
    // stop, including a time limit reached mid-body.
    if (status == 0) return fail(api().easy_strerror(code));
    transfer.response.body_state = transfer.too_large ? BodyState::TooLarge : BodyState::Interrupted;
    return std::move(transfer.response);
  }

  // Only called once a request has found libcurl loaded (idle handles exist only after one).
  static const CurlApi& api() { return *chat::curl_api(); }

  const HttpClientSettings settings_;
  const std::string empty_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

Expected<std::shared_ptr<HttpClient>> make_http_client(HttpClientSettings settings) {
  return std::shared_ptr<HttpClient>(std::make_shared<CurlHttpClient>(std::move(settings)));
}

}  // namespace vellora::account
