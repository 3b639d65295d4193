#pragma once
// Marks the inline <script> and <style> elements of a page with nonce placeholders, which the
// server replaces with a fresh nonce per response.
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace vellora::embed {

struct NonceTokens {
  std::string_view script;
  std::string_view style;
};

// Gives every inline script (one without "src") and every style element the attribute
// nonce="<token>". Fails when a token already occurs in the page or an element already has a nonce.
Expected<std::string> mark_inline_elements(std::string_view html, NonceTokens tokens);

}  // namespace vellora::embed
