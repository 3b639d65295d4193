/*
 * Caps the length of every text field of a live event by visiting its variant with one cleaning
 * overload per kind; numeric fields and the chat flags pass through unchanged.
 */
#include "live/live_event.hpp"

#include "live/sanitize_text.hpp"

namespace vellora::live {
namespace {

constexpr std::size_t kUserChars = 40;
constexpr std::size_t kAmountChars = 24;
constexpr std::size_t kTextChars = 200;

// std::visit needs an overload for every alternative, so a new event kind does not compile until
// it is given one here.
struct Cleaner {
  void operator()(LiveEvent::Chat& e) const {
    e.user = sanitize_text(e.user, kUserChars);
    e.text = sanitize_text(e.text, kTextChars);
  }
  void operator()(LiveEvent::Follow& e) const { e.user = sanitize_text(e.user, kUserChars); }
  void operator()(LiveEvent::Subscribe& e) const { e.user = sanitize_text(e.user, kUserChars); }
  void operator()(LiveEvent::Gift& e) const { e.user = sanitize_text(e.user, kUserChars); }
  void operator()(LiveEvent::Cheer& e) const {
    e.user = sanitize_text(e.user, kUserChars);
    e.text = sanitize_text(e.text, kTextChars);
  }
  void operator()(LiveEvent::Raid& e) const { e.user = sanitize_text(e.user, kUserChars); }
  void operator()(LiveEvent::SuperChat& e) const {
    e.user = sanitize_text(e.user, kUserChars);
    e.amount = sanitize_text(e.amount, kAmountChars);
    e.text = sanitize_text(e.text, kTextChars);
  }
  // The name is truncated first and lower-cased afterwards.
  void operator()(LiveEvent::Gesture& e) const { e.name = unicode_lower(sanitize_text(e.name, kUserChars)); }
  void operator()(LiveEvent::Custom& e) const {
    e.name = sanitize_text(e.name, kUserChars);
    e.text = sanitize_text(e.text, kTextChars);
  }
};

}  // namespace

// Takes the event by value and returns the cleaned copy.
LiveEvent sanitize_live_event(LiveEvent event) {
  std::visit(Cleaner{}, event.value);
  return event;
}

}  // namespace vellora::live
