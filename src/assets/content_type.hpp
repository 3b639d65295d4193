#pragma once
// The Content-Type of a served file: by its first bytes where a known signature matches, else by
// the request name's extension. Names ending in ".svg" go by extension only.
#include <string_view>

namespace vellora::assets {

// The type that the first bytes of `content` announce, or empty when no signature matches.
std::string_view sniff_content_type(std::string_view content);

// The type of a name's extension (the text after its last "."; the whole name when it has none).
std::string_view extension_content_type(std::string_view name);

std::string_view content_type(std::string_view request_name, std::string_view content);

}  // namespace vellora::assets
