#pragma once
// One happening on the stream that the character can react to, and the sending half of the one
// live-event channel (many producers, one consumer: the live-events task). Sending never blocks.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vellora::live {

struct LiveEvent {
  struct Chat {
    std::string user;
    std::string text;
    bool broadcaster = false;
    bool moderator = false;
    bool subscriber = false;
  };
  struct Follow {
    std::string user;
  };
  struct Subscribe {
    std::string user;
    std::uint32_t months = 0;
  };
  struct Gift {
    std::string user;
    std::uint32_t count = 0;
  };
  struct Cheer {
    std::string user;
    std::string text;
    std::uint32_t bits = 0;
  };
  struct Raid {
    std::string user;
    std::uint32_t viewers = 0;
  };
  struct SuperChat {
    std::string user;
    std::string amount;  // as displayed, e.g. "$5.00"
    std::string text;
  };
  struct Gesture {
    std::string name;
  };
  struct Custom {
    std::string name;
    std::string text;
  };
  using Variant = std::variant<Chat, Follow, Subscribe, Gift, Cheer, Raid, SuperChat, Gesture, Custom>;

  Variant value;

  template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                              !std::is_same_v<std::decay_t<T>, LiveEvent>>>
  LiveEvent(T&& variant) : value(std::forward<T>(variant)) {}  // NOLINT: implicit on purpose

  template <class T>
  const T* as() const { return std::get_if<T>(&value); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(value); }
};

// Cleans every text of the event: user and name to 40 characters, amount to 24, message texts to
// 200; a gesture name is lower-cased as well. Every producer calls it before sending.
LiveEvent sanitize_live_event(LiveEvent event);

namespace detail {
class LiveEventQueue;
}

// The sending half. Cheap to copy; every producer keeps its own copy. When the receiving half is
// gone a sent event is dropped without an error. When the last sender is destroyed the receiver
// sees the channel close.
class LiveEventSender {
 public:
  LiveEventSender() = default;  // an unconnected sender: send() drops everything
  explicit LiveEventSender(std::shared_ptr<detail::LiveEventQueue> queue);
  LiveEventSender(const LiveEventSender& other);
  LiveEventSender(LiveEventSender&& other) noexcept;
  LiveEventSender& operator=(LiveEventSender other) noexcept;
  ~LiveEventSender();

  // Never blocks, never fails visibly. Returns false only when the event was dropped.
  bool send(LiveEvent event) const;

 private:
  std::shared_ptr<detail::LiveEventQueue> queue_;
};

}  // namespace vellora::live
