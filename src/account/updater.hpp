#pragma once
// Updates from the maker's service: one check a few seconds after start, a check when a page asks,
// and an install. The service publishes installers of the Windows build, which this computer cannot
// run, so every update it offers is installed by hand: the check marks it "manual" (the pages then
// offer the download page) and an install ends at once, before anything is downloaded.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "account/http_client.hpp"
#include "account/service_client.hpp"

namespace vellora::account {

// What the updater needs to know: the service's base address, the compiled-in public key (Base64 of
// the minisign public-key file) and the running version.
struct UpdateSource {
  std::string base;
  std::string public_key;
  std::string current_version;
};

// An update the manifest offers: a version newer than the running one.
struct Update {
  std::string version;
  std::optional<std::string> notes;
  Json manifest;  // the whole reply, for the keys beyond the updater's own ("manual")
};

// The manifest at the update endpoint: 204 (or any 2xx without a newer "version") means none; a
// newer version carries "version" and optional "notes" (its installer's "url" and "signature" are
// for systems that can run it, never fetched here).
class Updater {
 public:
  Updater(std::shared_ptr<HttpClient> client, std::string endpoint, std::string current_version);

  const std::string& endpoint() const { return endpoint_; }
  // The update, none, or the updater's own reason for failing.
  Expected<std::optional<Update>> check();

 private:
  std::shared_ptr<HttpClient> client_;
  std::string endpoint_;
  std::string current_;
};

// base (trailing "/" removed) + "/v1/updates/windows/x86_64/" + the running version. Errors: "The
// server address in settings is not valid.", "Updates need a server address that starts with
// https://.", "Could not check for updates: <reason>".
Expected<Updater> make_updater(std::shared_ptr<HttpClient> client, const UpdateSource& source);

// make_updater, then its check; a failed check is "Could not reach the update server.".
Expected<std::optional<Update>> check_for_update(std::shared_ptr<HttpClient> client, const UpdateSource& source);

// "update_check": {"current", "available"} and, with an update, "version", "notes" and "manual",
// which is always true here.
Expected<Json> update_check(std::shared_ptr<HttpClient> client, const UpdateSource& source);

// "update_install": a fresh check; "Vellora is already up to date." without an update, else
// kInstalledByHand, with nothing downloaded.
Expected<void> update_install(std::shared_ptr<HttpClient> client, const UpdateSource& source);

inline constexpr const char* kInstalledByHand =
    "The update could not be installed: on Linux, new versions of Vellora come from the download page.";

// What the check after start does when it finds an update, in this order.
struct UpdateNotice {
  std::function<void(const std::string& title)> set_tray_title;  // "Vellora <current> → <new>"
  std::function<void()> open_settings;
  std::function<void(std::string_view event, std::string payload)> emit_all;  // "vask://update"
};

// The check after start (the caller waits first): silent without an update or on any error.
void startup_update_check(std::shared_ptr<HttpClient> client, const UpdateSource& source, const UpdateNotice& notice);

// Semantic-version precedence of two version texts (an optional leading "v" is allowed); nullopt when
// either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace vellora::account
