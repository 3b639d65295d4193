#include "chat/youtube_poller.hpp"

#include <algorithm>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "chat/http_get.hpp"
#include "common/bounded_json.hpp"
#include "live/service_task_spawn.hpp"

namespace vellora::chat {
namespace {

namespace asio = boost::asio;

asio::awaitable<std::optional<HttpReply>> blocking_get(HttpGetClient* client, const live::StatusReporter* status,
                                                       std::string url) {
  auto got = client->get(url, [status] { return status->current(); });
  co_return got ? std::optional<HttpReply>(std::move(*got)) : std::nullopt;
}

// One API request, run on the task's own blocking thread so the shared runtime never waits on the
// network. The transfer is abandoned as soon as the task stops being the current YouTube task.
asio::awaitable<Expected<Json>> youtube_request(asio::thread_pool& blocking, HttpGetClient& client,
                                                const live::StatusReporter& status, std::string url) {
  auto reply = co_await asio::co_spawn(blocking, blocking_get(&client, &status, std::move(url)), asio::use_awaitable);
  if (!reply) co_return fail("Could not reach YouTube.");
  std::optional<Json> body;
  if (auto parsed = parse_bounded_json<Json>(reply->body)) body = std::move(*parsed);
  co_return youtube_reply(reply->status, body);
}

asio::awaitable<void> wait_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

asio::awaitable<void> run_youtube(live::YoutubeTaskArgs args, YoutubeOptions options) {
  auto client = HttpGetClient::create(options.request_limit, options.ca_file);
  if (!client) {
    args.status.set("error", "Could not start the network client.");
    co_return;
  }
  asio::thread_pool blocking(1);  // joined when the task ends

  auto delay = options.first_delay;
  while (true) {
    args.status.set("connecting");
    std::string error;
    auto lookup = co_await youtube_request(blocking, **client, args.status,
                                           youtube_url(options.api_base, "videos", lookup_pairs(args.video_id, args.api_key)));
    if (!lookup) {
      error = lookup.error();
    } else if (auto chat_id = active_live_chat_id(*lookup); !chat_id) {
      error = "That video is not live, or has no live chat.";
    } else {
      args.status.set("connected");
      std::string page_token;
      bool backlog = true;
      while (true) {
        auto page = co_await youtube_request(
            blocking, **client, args.status,
            youtube_url(options.api_base, "liveChat/messages", messages_pairs(*chat_id, args.api_key, page_token)));
        if (!page) {
          error = page.error();
          break;
        }
        if (!backlog && page->is_object() && page->contains("items") && (*page)["items"].is_array()) {
          std::vector<live::LiveEvent> events;
          for (const auto& item : (*page)["items"]) {
            if (auto event = map_youtube_message(item)) events.push_back(std::move(*event));
          }
          for (auto& event : events) {
            if (!args.events.send(std::move(event))) co_return;  // nobody listens any more
          }
        }
        backlog = false;
        page_token = next_page_token(*page);
        auto interval = polling_interval(*page);
        co_await wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(interval * options.interval_scale));
      }
    }
    args.status.set("error", error);
    if (is_fatal_youtube_error(error)) co_return;
    delay = std::min(delay * 2, options.max_delay);
    co_await wait_for(delay);
  }
}

live::ServiceTaskHandle start_youtube_task(const asio::any_io_executor& executor, live::YoutubeTaskArgs args,
                                           YoutubeOptions options) {
  return live::spawn_service_task(executor, run_youtube(std::move(args), std::move(options)));
}

}  // namespace vellora::chat
