/*
 * Asks the update service whether a newer version exists and turns the answer into page replies
 * and a start-up notice. make_updater checks the base address and the public key and builds the
 * endpoint. Updater::check fetches the JSON manifest and compares its "version" with the running
 * one by semantic-version precedence. check_for_update, update_check, update_install and
 * startup_update_check each build a fresh updater and run that check. No installer is ever
 * fetched, so update_install always ends with an error text.
 */
#include "account/updater.hpp"

#include <algorithm>
#include <vector>

#include "account/minisign.hpp"

namespace vellora::account {
namespace {

// The manifest body cap, sent as the request's max_body.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr const char* kUnreachable = "Could not reach the update server.";

struct Version {
  std::vector<unsigned long long> core;  // major, minor, patch
  std::vector<std::string> pre;          // pre-release identifiers
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty parts are kept, so "1..2" gives "1", "" and "2". An empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// For example "v1.2.3-rc.1+build" gives core {1, 2, 3} and pre {"rc", "1"}.
std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // The '+' part is cut off before the dash is found, so a dash inside build metadata is ignored.
  text = text.substr(0, text.find('+'));  // build metadata has no precedence
  Version version;
  const auto dash = text.find('-');
  for (std::string_view part : split(text.substr(0, dash), '.')) {
    // With at most 18 digits, stoull cannot overflow.
    if (!all_digits(part) || part.size() > 18) return std::nullopt;
    version.core.push_back(std::stoull(std::string(part)));
  }
  if (version.core.size() != 3) return std::nullopt;
  if (dash != std::string_view::npos) {
    for (std::string_view part : split(text.substr(dash + 1), '.')) {
      if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
          }))
        return std::nullopt;
      version.pre.emplace_back(part);
    }
  }
  return version;
}

// Two numeric identifiers compare by length, then by digit text, so "9" ranks below "10". A
// numeric identifier ranks below an alphanumeric one, and two alphanumeric ones compare byte by
// byte.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a), b_number = all_digits(b);
  if (a_number && b_number) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (a_number != b_number) return a_number ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

std::string text_of(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// The cores compare as number sequences. "1.2.3-rc.1" against "1.2.3" gives -1. "1.0.0-alpha.2"
// against "1.0.0-alpha.10" gives -1. "1.0.0-alpha" against "1.0.0-alpha.1" gives -1, because the
// shorter list ranks lower when all shared identifiers are equal.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto left = parse_version(a), right = parse_version(b);
  if (!left || !right) return std::nullopt;
  if (left->core != right->core) return left->core < right->core ? -1 : 1;
  if (left->pre.empty() || right->pre.empty()) {
    if (left->pre.empty() && right->pre.empty()) return 0;
    return left->pre.empty() ? 1 : -1;  // a release ranks above its pre-releases
  }
  for (std::size_t i = 0; i < std::min(left->pre.size(), right->pre.size()); ++i)
    if (int order = compare_identifiers(left->pre[i], right->pre[i])) return order;
  if (left->pre.size() == right->pre.size()) return 0;
  return left->pre.size() < right->pre.size() ? -1 : 1;
}

Updater::Updater(std::shared_ptr<HttpClient> client, std::string endpoint, std::string current_version)
    : client_(std::move(client)), endpoint_(std::move(endpoint)), current_(std::move(current_version)) {}

Expected<std::optional<Update>> Updater::check() {
  HttpRequest request{HttpMethod::Get, endpoint_, {{"Accept", "application/json"}}, std::nullopt, kMaxManifestBytes};
  auto response = client_->send(request);
  if (!response) return fail(response.error());
  // check_for_update replaces this reason with kUnreachable.
  if (response->status < 200 || response->status > 299) return fail("status " + std::to_string(response->status));
  // A 204 means no update, and its body is not read.
  if (response->status == 204) return std::optional<Update>();
  if (response->body_state != BodyState::Complete) return fail("the manifest could not be read");
  auto manifest = parse_bounded_json(response->body);
  if (!manifest || !manifest->is_object()) return fail("the manifest could not be read");
  // A missing or non-string "version" gives "", which compare_versions refuses.
  const std::string version = text_of(*manifest, "version");
  auto order = compare_versions(version, current_);
  if (!order) return fail("the manifest has no valid version");
  // An equal or older version counts as none, so an offered downgrade is ignored.
  if (*order <= 0) return std::optional<Update>();
  Update update{version, std::nullopt, std::move(*manifest)};
  if (auto notes = update.manifest.find("notes"); notes != update.manifest.end() && notes->is_string())
    update.notes = notes->get<std::string>();
  return std::optional<Update>(std::move(update));
}

Expected<Updater> make_updater(std::shared_ptr<HttpClient> client, const UpdateSource& source) {
  std::string base = source.base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string endpoint = base + "/v1/updates/windows/x86_64/" + source.current_version;
  auto origin = parse_service_origin(endpoint);
  // The empty-host test also refuses schemes other than http and https.
  if (!origin || origin->host.empty()) return fail("The server address in settings is not valid.");
  // Only https is accepted, even for loopback hosts, which service_request allows over http.
  if (origin->scheme != "https") return fail("Updates need a server address that starts with https://.");
  // Nothing is verified with the key here (no installer is fetched); one that cannot be read is still
  // a broken build of the updater.
  if (auto key = parse_minisign_public_key(source.public_key); !key) return fail("Could not check for updates: " + key.error());
  return Updater(std::move(client), endpoint, source.current_version);
}

Expected<std::optional<Update>> check_for_update(std::shared_ptr<HttpClient> client, const UpdateSource& source) {
  auto updater = make_updater(std::move(client), source);
  if (!updater) return fail(updater.error());
  auto found = updater->check();
  // The check's own reason is dropped. make_updater's errors pass through unchanged.
  if (!found) return fail(kUnreachable);
  return found;
}

Expected<Json> update_check(std::shared_ptr<HttpClient> client, const UpdateSource& source) {
  auto found = check_for_update(std::move(client), source);
  if (!found) return fail(found.error());
  // "available" is false when the manifest offers nothing newer.
  Json info = {{"current", source.current_version}, {"available", found->has_value()}};
  if (const auto& update = *found) {
    info["version"] = update->version;
    info["notes"] = update->notes ? Json(*update->notes) : Json(nullptr);
    info["manual"] = true;  // whatever the manifest says: its installer does not run here
  }
  return info;
}

Expected<void> update_install(std::shared_ptr<HttpClient> client, const UpdateSource& source) {
  auto updater = make_updater(std::move(client), source);
  if (!updater) return fail(updater.error());
  auto found = updater->check();
  if (!found) return fail(kUnreachable);
  if (!found->has_value()) return fail("Vellora is already up to date.");
  // Reached whenever a newer version exists.
  return fail(kInstalledByHand);
}

// Returns silently on any error or when there is no update. Each callback is optional, and those
// set run in the order tray title, settings, event.
void startup_update_check(std::shared_ptr<HttpClient> client, const UpdateSource& source, const UpdateNotice& notice) {
  auto found = check_for_update(std::move(client), source);
  if (!found || !found->has_value()) return;
  const Update& update = **found;
  // For example "Vellora 0.7.5 → 0.8.0".
  if (notice.set_tray_title) notice.set_tray_title("Vellora " + source.current_version + " \u2192 " + update.version);
  if (notice.open_settings) notice.open_settings();
  if (notice.emit_all)
    notice.emit_all("vask://update", compact(Json{{"version", update.version},
                                                  {"notes", update.notes ? Json(*update.notes) : Json(nullptr)}}));
}

}  // namespace vellora::account
