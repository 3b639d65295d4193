#pragma once
// The Twitch chat task: an anonymous, read-only IRC-over-WebSocket connection that keeps
// reconnecting while it runs, turning chat lines into live events.
#include <chrono>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "chat/name_lookup.hpp"
#include "live/live_hub.hpp"

namespace vellora::chat {

struct TwitchEndpoint {
  std::string host = "irc-ws.chat.twitch.tv";
  std::string port = "443";
  std::string path = "/";
  std::string ca_file;  // empty: the system's trust store
};

struct TwitchTimings {
  std::chrono::milliseconds connect_limit{15'000};  // name lookup, TCP, TLS and handshake together
  std::chrono::milliseconds read_limit{360'000};    // silence before "Twitch went quiet."
  std::chrono::milliseconds first_delay{1'000};
  std::chrono::milliseconds max_delay{60'000};
};

struct TwitchOptions {
  TwitchEndpoint endpoint;
  TwitchTimings timings;
  NameLookup lookup = system_name_lookup;
};

// One connection from connect to end: an empty text for a clean end, else the error for the status.
boost::asio::awaitable<std::string> twitch_session(const live::TwitchTaskArgs& args, const TwitchOptions& options);

// Runs until cancelled: connect, read, and reconnect with a delay growing from 1 s to 60 s.
boost::asio::awaitable<void> run_twitch(live::TwitchTaskArgs args, TwitchOptions options);

// The task factory member for the live hub.
live::ServiceTaskHandle start_twitch_task(const boost::asio::any_io_executor& executor, live::TwitchTaskArgs args,
                                          TwitchOptions options = {});

}  // namespace vellora::chat
