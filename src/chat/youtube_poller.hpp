#pragma once
// The YouTube live-chat task: finds the stream's live chat, then polls its messages at the pace the
// API asks for, skipping the backlog present at each (re)connection.
#include <chrono>
#include <functional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "chat/http_get.hpp"
#include "chat/youtube_chat.hpp"
#include "live/live_hub.hpp"

namespace vellora::chat {

struct YoutubeOptions {
  std::string api_base{kYoutubeApiBase};
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds request_limit{20'000};
  std::chrono::milliseconds first_delay{5'000};  // doubled before the first wait
  std::chrono::milliseconds max_delay{300'000};
  double interval_scale = 1.0;  // tests shrink the API's polling interval
  // Makes the client the requests go through; empty: libcurl with request_limit and ca_file. A
  // request given up (limit, cancellation) may still hold its client, so the next one gets a new one.
  std::function<Expected<HttpGet>()> make_client;
};

boost::asio::awaitable<void> run_youtube(live::YoutubeTaskArgs args, YoutubeOptions options);

live::ServiceTaskHandle start_youtube_task(const boost::asio::any_io_executor& executor, live::YoutubeTaskArgs args,
                                           YoutubeOptions options = {});

}  // namespace vellora::chat
