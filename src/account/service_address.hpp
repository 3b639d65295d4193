#pragma once
// Where the maker's web service is: one built-in https address, from which every service call, the
// update endpoint and the pages opened in the browser derive.
#include <string>
#include <string_view>

namespace vellora::account {

inline constexpr std::string_view SERVICE_ADDRESS = "https://vellora.app";

// The address in use, the certificate authorities that vouch for it, and the key that signs
// updates. The program users run always answers SERVICE_ADDRESS, the system's trust store and the
// built-in updater key. The test program reads VELLORA_TEST_SERVICE (base address), VELLORA_TEST_SERVICE_CA (CA
// file) and VELLORA_TEST_UPDATER_KEY (public key, as the built-in one is written) when they are set,
// so that tests reach a fake service on loopback.
struct ServiceEndpoint {
  std::string base;
  std::string ca_file;  // empty: the system's trust store
  std::string updater_key;
};

ServiceEndpoint service_endpoint();

}  // namespace vellora::account
