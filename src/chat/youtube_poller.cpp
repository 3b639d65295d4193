/*
 * Runs the YouTube chat task. It looks up the video's active live chat, then pages through its
 * messages, sends each mapped event to args.events, and waits between pages for the reply's
 * polling interval scaled by interval_scale. Every request goes through YoutubeRequests, which
 * races the transfer against the request limit and drops its client when the transfer loses. The
 * first page after each lookup is read only for its token, so messages already in the chat are not
 * sent. An error sets the status and either ends the task (fatal errors) or waits a delay that
 * doubles up to max_delay and then looks the chat up again.
 */
#include "chat/youtube_poller.hpp"

#include <algorithm>
#include <memory>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "chat/blocking_call.hpp"
#include "chat/cancelled.hpp"
#include "common/bounded_json.hpp"
#include "live/service_task_spawn.hpp"

namespace vellora::chat {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// The timer runs on the current coroutine's executor. It serves as the request limit in the race
// and as the pause between pages and retries.
asio::awaitable<void> wait_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

std::function<Expected<HttpGet>()> curl_clients(std::chrono::milliseconds time_limit, std::string ca_file) {
  return [time_limit, ca_file]() -> Expected<HttpGet> {
    auto made = HttpGetClient::create(time_limit, ca_file);
    if (!made) return fail(made.error());
    // The lambda holds a shared_ptr, so every copy of it shares one client and keeps it alive,
    // including a copy still held by a transfer that was given up.
    std::shared_ptr<HttpGetClient> client = std::move(*made);
    return HttpGet([client](const std::string& url, const std::function<bool()>& keep_going) {
      return client->get(url, keep_going);
    });
  };
}

// The requests of one task, one after another, each on a thread of its own: a transfer (its name
// lookup included) can block past any limit, so the request limit and cancellation give it up rather
// than wait for it, and the shared runtime never waits on the network.
class YoutubeRequests {
 public:
  YoutubeRequests(std::function<Expected<HttpGet>()> make_client, std::chrono::milliseconds limit)
      : make_client_(std::move(make_client)), limit_(limit) {}

  // False when no client can be made.
  bool ready() {
    // The client is made lazily and made again after a reset. When make_client fails, client_
    // stays empty and the next call tries again.
    if (!client_) {
      if (auto made = make_client_()) client_ = std::move(*made);
    }
    return client_.has_value();
  }

  asio::awaitable<Expected<Json>> get(std::string url) {
    if (!ready()) co_return fail("Could not reach YouTube.");
    std::function<Expected<HttpReply>(const std::atomic<bool>&)> transfer =
        [client = *client_, url = std::move(url)](const std::atomic<bool>& given_up) {
          return client(url, [&given_up] { return !given_up; });
        };
    // The `||` operator yields index 0 when blocking_call finishes first and index 1 when the
    // limit passes first. An empty result from blocking_call is handled like a timeout.
    auto outcome = co_await (blocking_call(std::move(transfer)) || wait_for(limit_));
    const auto* finished = std::get_if<0>(&outcome);
    if (!finished || !*finished) {
      client_.reset();  // given up: its transfer may still be running
      co_return fail("Could not reach YouTube.");
    }
    const Expected<HttpReply>& reply = **finished;
    if (!reply) co_return fail("Could not reach YouTube.");
    std::optional<Json> body;
    // A body that is not JSON or is nested too deeply stays empty, and youtube_reply reports it as
    // unreadable.
    if (auto parsed = parse_bounded_json<Json>(reply->body)) body = std::move(*parsed);
    co_return youtube_reply(reply->status, body);
  }

 private:
  std::function<Expected<HttpGet>()> make_client_;
  std::chrono::milliseconds limit_;
  std::optional<HttpGet> client_;
};

}  // namespace

asio::awaitable<void> run_youtube(live::YoutubeTaskArgs args, YoutubeOptions options) {
  // Uses the caller's make_client when one is given, else libcurl clients with the request limit
  // and CA file.
  YoutubeRequests requests(options.make_client ? options.make_client : curl_clients(options.request_limit, options.ca_file),
                           options.request_limit);
  // Only this first attempt ends the task when no client can be made. Later failures show up per
  // request as "Could not reach YouTube." and are retried.
  if (!requests.ready()) {
    args.status.set("error", "Could not start the network client.");
    co_return;
  }

  auto delay = options.first_delay;
  while (true) {
    args.status.set("connecting");
    std::string error;
    auto lookup = co_await requests.get(youtube_url(options.api_base, "videos", lookup_pairs(args.video_id, args.api_key)));
    // Cancellation can arrive while the request is awaited, so it is checked before the result is
    // used.
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    if (!lookup) {
      error = lookup.error();
    } else if (auto chat_id = active_live_chat_id(*lookup); !chat_id) {
      error = "That video is not live, or has no live chat.";
    } else {
      args.status.set("connected");
      std::string page_token;
      bool backlog = true;
      while (true) {
        auto page = co_await requests.get(
            youtube_url(options.api_base, "liveChat/messages", messages_pairs(*chat_id, args.api_key, page_token)));
        if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
        if (!page) {
          error = page.error();
          break;
        }
        // The first page after each lookup holds the existing backlog. It is skipped, and only its
        // token and interval are used.
        if (!backlog && page->is_object() && page->contains("items") && (*page)["items"].is_array()) {
          std::vector<live::LiveEvent> events;
          for (const auto& item : (*page)["items"]) {
            if (auto event = map_youtube_message(item)) events.push_back(std::move(*event));
          }
          for (auto& event : events) {
            // A failed send means nothing receives events any more, so the task ends.
            if (!args.events.send(std::move(event))) co_return;  // nobody listens any more
          }
        }
        backlog = false;
        page_token = next_page_token(*page);
        auto interval = polling_interval(*page);
        // The API's interval is scaled: 5000 ms at scale 0.01 waits 50 ms.
        co_await wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(interval * options.interval_scale));
      }
    }
    args.status.set("error", error);
    if (is_fatal_youtube_error(error)) co_return;
    // Doubled before the wait: first_delay 5000 gives waits of 10000, 20000 and so on, capped at
    // max_delay (300000 by default).
    delay = std::min(delay * 2, options.max_delay);
    co_await wait_for(delay);
  }
}

live::ServiceTaskHandle start_youtube_task(const asio::any_io_executor& executor, live::YoutubeTaskArgs args,
                                           YoutubeOptions options) {
  // The coroutine owns its arguments and options, since they are moved into it before spawning.
  return live::spawn_service_task(executor, run_youtube(std::move(args), std::move(options)));
}

}  // namespace vellora::chat
