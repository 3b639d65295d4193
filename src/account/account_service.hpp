#pragma once
// Signing in, signing up and signing out, and the account object the pages receive.
#include <functional>
#include <string>
#include <string_view>

#include "account/service_client.hpp"

namespace vellora::account {

// Sends an event with a compact JSON payload to every window; a failure is ignored.
using EmitAll = std::function<void(std::string_view event, std::string payload)>;

// The computer's name for the service: COMPUTERNAME, else HOSTNAME, else the host name, without
// control characters and cut to 60 characters; "This computer" when nothing printable is left.
std::string device_name();

// {"signedIn", "email", "device"}, and "waitingForKeyring": true while the saved record is being
// read (its key waits for the keyring), "awaitingKey": true while a saved record waits for a start
// that has its key. Takes the record's lock itself.
Json account_info(AccountStore& store);

// What one sign-in stored: work done for it (its library sync, its answer) goes by its session.
struct SignIn {
  std::string email;
  std::string session;
};

// Posts the credentials with the device name to "/v1/auth/login" and keeps the session. Signing in as
// another account deletes the downloaded models (imported characters stay).
Expected<SignIn> sign_in(AccountStore& store, std::string_view base, const std::string& email, const std::string& password);

// The three account commands emit "vask://account" with account_info. Signing in (and up) returns
// only after the library sync, whose outcome is not reported, and answers with the account it signed
// in to, "signedIn" saying whether that sign-in is still the saved one (another may have followed it
// meanwhile). Signing out answers account_info.
Expected<Json> account_login(AccountStore& store, std::string_view base, const std::string& email,
                             const std::string& password, const EmitAll& emit);
Expected<Json> account_register(AccountStore& store, std::string_view base, const std::string& email,
                                const std::string& password, const EmitAll& emit);
Json account_logout(AccountStore& store, std::string_view base, const EmitAll& emit);

// "vask://account" with account_info, built after every lock is let go.
void emit_account(AccountStore& store, const EmitAll& emit);

}  // namespace vellora::account
