#pragma once
// The service's catalogue for the pages: the product list and the product pictures. None of these
// needs a sign-in, and none sends the session.
#include <cstdint>
#include <string>

#include "account/service_client.hpp"

namespace vellora::account {

// A picture may be at most 2 MiB; reading stops once it is passed.
inline constexpr std::size_t kMaxPictureBytes = 2'097'152;

// The catalogue reply, passed through as it came.
Expected<Json> store_list(AccountStore& store, std::string_view base);
// The picture's bytes. Ids outside the model id rule, and gallery indexes above 16, are never asked for.
Expected<std::string> store_preview(AccountStore& store, std::string_view base, const std::string& id);
Expected<std::string> store_gallery(AccountStore& store, std::string_view base, const std::string& id,
                                    std::uint32_t index);

}  // namespace vellora::account
