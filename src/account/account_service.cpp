#include "account/account_service.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "account/library_sync.hpp"
#include "live/sanitize_text.hpp"
#include "live/utf8.hpp"

namespace vellora::account {
namespace {

constexpr std::size_t kMaxDeviceNameChars = 60;

bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // A 0xFFFD from next counts as invalid only when the three bytes at start are not that exact
    // sequence, so text that holds the character itself still passes.
    if (live::utf8::next(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer leaves a terminating NUL even when the name is
  // cut.
  if (gethostname(name, sizeof name - 1) != 0 || !valid_utf8(name)) return std::nullopt;
  return std::string(name);
}

std::string printable_prefix(std::string_view text) {
  std::string out;
  std::size_t kept = 0;
  for (std::size_t pos = 0; pos < text.size() && kept < kMaxDeviceNameChars;) {
    const char32_t c = live::utf8::next(text, pos);
    // Skips C0 controls, DEL and C1 controls; only kept code points count toward the 60, so a name
    // of 70 letters keeps its first 60.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) continue;
    live::utf8::append(out, c);
    ++kept;
  }
  return out;
}

std::string text_or_empty(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void delete_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// "waitingForKeyring" only while the saved record is being read (its key waits for the keyring's
// unlock prompt) and "awaitingKey" only while a saved record waits for a start that has its key, so
// other replies stay as they were.
Json info_json(const AccountStore& store, bool signed_in, std::string email) {
  Json info{{"signedIn", signed_in}, {"email", std::move(email)}, {"device", device_name()}};
  if (store.reading_saved_record()) info["waitingForKeyring"] = true;
  if (store.awaiting_key()) info["awaitingKey"] = true;
  return info;
}

Json finish_sign_in(AccountStore& store, std::string_view base, const SignIn& signed_in, const EmitAll& emit) {
  (void)sync_library(store, base, signed_in.session);  // its outcome reaches nobody; the next sign-in resumes it
  emit_account(store, emit);
  // Compares sessions rather than emails: a later sign-in, even to the same account, replaces the
  // session, and then signedIn is false.
  const bool still_saved =
      store.with_saved([&signed_in](const Saved& saved) { return saved.session == signed_in.session; });
  return info_json(store, still_saved, signed_in.email);
}

}  // namespace

std::string device_name() {
  std::optional<std::string> raw = environment_text("COMPUTERNAME");
  if (!raw) raw = environment_text("HOSTNAME");
  if (!raw) raw = host_name();
  std::string name = printable_prefix(raw.value_or(""));
  if (live::trim_unicode_white_space(name).empty()) return "This computer";
  return name;
}

Json account_info(AccountStore& store) {
  auto [signed_in, email] =
      store.with_saved([](const Saved& saved) { return std::pair(!saved.session.empty(), saved.email); });
  return info_json(store, signed_in, std::move(email));
}

void emit_account(AccountStore& store, const EmitAll& emit) {
  if (emit) emit("vask://account", account_info(store).dump(-1, ' ', false, Json::error_handler_t::replace));
}

Expected<SignIn> sign_in(AccountStore& store, std::string_view base, const std::string& email, const std::string& password) {
  ServiceCall call{HttpMethod::Post, "/v1/auth/login",
                   Json{{"email", email}, {"password", password}, {"device", Json{{"name", device_name()}}}}, false};
  auto reply = decode_reply(store, base, call);
  if (!reply) return fail(reply.error());
  // A session that could not be sent back in a header would fail every later request.
  const std::string session = text_or_empty(*reply, "session");
  if (session.empty() || !header_value_ok(session)) return fail(kUnreadableReply);

  const Json user = reply->is_object() ? reply->value("user", Json()) : Json();
  const bool reply_has_email = user.is_object() && user.contains("email") && user["email"].is_string();
  const std::string account_email = reply_has_email ? user["email"].get<std::string>() : std::string();
  return store.with_saved([&](Saved& saved) {
    // Without an email in the reply, account_email is empty, so any saved non-empty email counts
    // as another account and the downloaded models are removed from disk and from the record.
    if (account_email != saved.email) {
      for (const auto& [id, model] : saved.models) delete_file(model_file_path(store.data_dir, id));
      saved.models.clear();
    }
    // The reply's email wins over the one typed; the typed one is kept only when the reply has
    // none.
    saved.email = reply_has_email ? account_email : email;
    saved.session = session;
    save_account(store, saved);
    return SignIn{saved.email, session};
  });
}

Expected<Json> account_login(AccountStore& store, std::string_view base, const std::string& email,
                             const std::string& password, const EmitAll& emit) {
  auto signed_in = sign_in(store, base, email, password);
  if (!signed_in) return fail(signed_in.error());
  return finish_sign_in(store, base, *signed_in, emit);
}

Expected<Json> account_register(AccountStore& store, std::string_view base, const std::string& email,
                                const std::string& password, const EmitAll& emit) {
  ServiceCall call{HttpMethod::Post, "/v1/auth/register", Json{{"email", email}, {"password", password}}, false};
  // Registration's reply is only checked for success; the session comes from the login that
  // follows with the same credentials.
  if (auto registered = decode_reply(store, base, call); !registered) return fail(registered.error());
  return account_login(store, base, email, password, emit);
}

Json account_logout(AccountStore& store, std::string_view base, const EmitAll& emit) {
  (void)service_request(store, base, ServiceCall{HttpMethod::Post, "/v1/auth/logout", std::nullopt, true});
  store.with_saved([&store](Saved& saved) {
    saved.session.clear();
    save_account(store, saved);
  });
  emit_account(store, emit);
  return account_info(store);
}

}  // namespace vellora::account
