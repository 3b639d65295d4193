#pragma once
// The content-security policy of every page. serve_asset adds the script hashes and the nonces of
// each response to it. Pages call the back end through fetch to ipc://localhost/, hence "ipc:" in
// connect-src (the only form of the command channel on this platform).
#include <string_view>

namespace vellora::assets {

inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' blob: data:; "
    "media-src 'self' blob: mediastream:; "
    "connect-src 'self' ipc: blob: data:; "
    "worker-src 'self' blob:; "
    "font-src 'self' data:; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "frame-src 'none'";

}  // namespace vellora::assets
