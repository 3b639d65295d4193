#include "account/service_address.hpp"

#include <cstdlib>

#include "app/app_config.hpp"

namespace vellora::account {
namespace {

#ifdef VELLORA_TEST_HOOKS
std::string test_override(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(fallback);
}
#else
std::string test_override(const char*, std::string_view fallback) { return std::string(fallback); }
#endif

}  // namespace

ServiceEndpoint service_endpoint() {
  return {test_override("VELLORA_TEST_SERVICE", SERVICE_ADDRESS), test_override("VELLORA_TEST_SERVICE_CA", ""),
          test_override("VELLORA_TEST_UPDATER_KEY", app::UPDATER_PUBLIC_KEY)};
}

}  // namespace vellora::account
