#pragma once
// Percent-encoding of paths for a URI or a header value (both take ASCII only).
#include <string>
#include <string_view>

namespace vellora {

// Each byte outside [A-Za-z0-9/._~-] as "%" and two upper-case hexadecimal digits.
std::string percent_encode_path(std::string_view path);

}  // namespace vellora
