#pragma once
// Turning a request address on the pages' origin into a request name and table keys.
#include <string>
#include <string_view>

namespace vellora::assets {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string to_valid_utf8(std::string_view bytes);

// "%" followed by two hex digits (either case) becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// The request name of a path as sent ("/settings?x#y" gives "settings", "/" gives "index.html"):
// cut at the first "?" or "#", percent-decode, read as UTF-8, drop one trailing "/", then one
// leading "/".
std::string request_name(std::string_view path);

// The table key of a name: "/" in front, "/" and "\" both separate, empty and "." segments
// dropped, ".." kept as a plain segment ("a//b/./c" gives "/a/b/c").
std::string table_key(std::string_view name);

}  // namespace vellora::assets
