/*
 * Chooses the service endpoint. Builds with VELLORA_TEST_HOOKS take each field from its
 * environment variable when that variable is set. Other builds always return the built-in address,
 * an empty CA file and the built-in updater key.
 */
#include "account/service_address.hpp"

#include <cstdlib>

#include "app/app_config.hpp"

namespace vellora::account {

#ifdef VELLORA_TEST_HOOKS
namespace {

std::string from_environment(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  // A variable that is unset and one set to the empty string both give the fallback.
  return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

ServiceEndpoint service_endpoint() {
  return {from_environment("VELLORA_TEST_SERVICE", SERVICE_ADDRESS), from_environment("VELLORA_TEST_SERVICE_CA", ""),
          from_environment("VELLORA_TEST_UPDATER_KEY", app::UPDATER_PUBLIC_KEY)};
}
#else
ServiceEndpoint service_endpoint() { return {std::string(SERVICE_ADDRESS), "", std::string(app::UPDATER_PUBLIC_KEY)}; }
#endif

}  // namespace vellora::account
