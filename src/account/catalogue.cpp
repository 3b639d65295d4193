#include "account/catalogue.hpp"

namespace vellora::account {
namespace {

constexpr std::uint32_t kMaxGalleryIndex = 16;

// One limit for the whole request, as for any short exchange: a picture that trickles in would
// otherwise hold a network thread for as long as its bytes keep coming.
Expected<std::string> picture(AccountStore& store, std::string_view base, std::string route) {
  ServiceCall call{HttpMethod::Get, std::move(route), std::nullopt, false, kMaxPictureBytes, TimeLimit::Whole};
  auto response = service_request(store, base, call);
  if (!response) return fail(response.error());
  if (response->body_state == BodyState::Interrupted) return fail("Could not download the preview.");
  if (response->body_state == BodyState::TooLarge) return fail("The preview is too large.");
  return std::move(response->body);
}

}  // namespace

Expected<Json> store_list(AccountStore& store, std::string_view base) {
  return decode_reply(store, base, ServiceCall{HttpMethod::Get, "/v1/store/products", std::nullopt, false});
}

Expected<std::string> store_preview(AccountStore& store, std::string_view base, const std::string& id) {
  if (!is_valid_model_id(id)) return fail("No such item.");
  return picture(store, base, "/v1/store/products/" + id + "/preview");
}

Expected<std::string> store_gallery(AccountStore& store, std::string_view base, const std::string& id,
                                    std::uint32_t index) {
  if (!is_valid_model_id(id) || index > kMaxGalleryIndex) return fail("No such item.");
  return picture(store, base, "/v1/store/products/" + id + "/gallery/" + std::to_string(index));
}

}  // namespace vellora::account
