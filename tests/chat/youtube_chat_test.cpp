/*
 * Checks the YouTube poller's pure helpers with no network: building request URLs, mapping an HTTP
 * status and error body to a user-facing message, and deciding whether that message ends the task.
 * It also checks reading the polling interval, page token and live chat id from replies, and
 * turning one chat item into a LiveEvent. The error text from youtube_reply is exactly what
 * is_fatal_youtube_error judges, so the two are checked side by side.
 */
#include "chat/youtube_chat.hpp"

#include <gtest/gtest.h>

namespace vellora::chat {
namespace {

using live::LiveEvent;

TEST(YoutubeRequests, QueryPairsInOrderAndFormEncoded) {
  // Pairs keep their order and are form-encoded: a space becomes +, '+' becomes %2B, '/' %2F, ','
  // %2C and '=' %3D. An empty page token leaves pageToken out, and base and path are joined with
  // '/'.
  EXPECT_EQ(youtube_url("https://api", "videos", lookup_pairs("dQw4w9WgXcQ", "k y+/")),
            "https://api/videos?part=liveStreamingDetails&id=dQw4w9WgXcQ&key=k+y%2B%2F");
  EXPECT_EQ(youtube_url("https://api", "liveChat/messages", messages_pairs("chat", "key", "")),
            "https://api/liveChat/messages?liveChatId=chat&part=snippet%2CauthorDetails&maxResults=200&key=key");
  EXPECT_EQ(youtube_url("b", "liveChat/messages", messages_pairs("c", "k", "tok=1")),
            "b/liveChat/messages?liveChatId=c&part=snippet%2CauthorDetails&maxResults=200&key=k&pageToken=tok%3D1");
}

TEST(YoutubeRequests, ErrorMapping) {
  auto error_body = [](const char* reason) { return Json::parse(std::string(R"({"error":{"errors":[{"reason":")") + reason + "\"}]}}"); };
  struct Case {
    long status;
    std::optional<Json> body;
    const char* text;
    bool fatal;
  };
  // The outcome depends on status and reason together. keyInvalid means a rejected key only under
  // 400; under 403 it is the generic, non-fatal error. Reasons match case-sensitively
  // (KeyInvalid). Quota errors are non-fatal so the task retries. A body with no reason gives the
  // generic text with the status, and no body gives the unreadable-reply text even with status
  // 200.
  const Case cases[] = {
      {403, error_body("forbidden"), "The API key is not allowed to use the YouTube Data API.", true},
      {403, error_body("accessNotConfigured"), "The API key is not allowed to use the YouTube Data API.", true},
      {400, error_body("keyInvalid"), "YouTube rejected the API key.", true},
      {400, error_body("badRequest"), "YouTube rejected the API key.", true},
      {403, error_body("keyInvalid"), "YouTube returned an error (403).", false},
      {403, error_body("quotaExceeded"), "The API key has used its daily quota.", false},
      {403, error_body("dailyLimitExceeded"), "The API key has used its daily quota.", false},
      {403, error_body("liveChatEnded"), "That stream's chat has ended.", true},
      {404, error_body("liveChatNotFound"), "That stream has no live chat.", true},
      {404, error_body("KeyInvalid"), "YouTube returned an error (404).", false},
      {500, Json::object(), "YouTube returned an error (500).", false},
      {500, std::nullopt, "YouTube sent an unreadable reply.", false},
      {200, std::nullopt, "YouTube sent an unreadable reply.", false},
  };
  for (const auto& c : cases) {
    auto reply = youtube_reply(c.status, c.body);
    ASSERT_FALSE(reply) << c.text;
    EXPECT_EQ(reply.error(), c.text);
    EXPECT_EQ(is_fatal_youtube_error(reply.error()), c.fatal) << c.text;
  }
  // Fatality is judged from the message text alone, so messages built outside youtube_reply count
  // too.
  EXPECT_TRUE(is_fatal_youtube_error("That video is not live, or has no live chat."));
  EXPECT_FALSE(is_fatal_youtube_error("Could not reach YouTube."));
  // A 204 with a body counts as success and yields the parsed JSON.
  auto ok = youtube_reply(204, Json::parse(R"({"items":[]})"));
  ASSERT_TRUE(ok);
  EXPECT_TRUE((*ok)["items"].is_array());
}

TEST(YoutubeRequests, PollingIntervalAndPageToken) {
  auto interval = [](const char* text) { return polling_interval(Json::parse(text)).count(); };
  // The interval is clamped to 2000 to 60000 ms: 500 becomes 2000 and 90000 becomes 60000. A
  // fraction, a negative number, a string, a missing field or a non-object all give the 5000 ms
  // default.
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":500})"), 2000);
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":3000})"), 3000);
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":90000})"), 60000);
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":3000.5})"), 5000);
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":-1})"), 5000);
  EXPECT_EQ(interval(R"({"pollingIntervalMillis":"3000"})"), 5000);
  EXPECT_EQ(interval(R"({})"), 5000);
  EXPECT_EQ(interval(R"([1])"), 5000);
  EXPECT_EQ(next_page_token(Json::parse(R"({"nextPageToken":"abc"})")), "abc");
  // Token and chat id are read only when they are strings; no items, or a number, gives an empty
  // token or nullopt.
  EXPECT_EQ(next_page_token(Json::parse(R"({"nextPageToken":7})")), "");
  EXPECT_EQ(active_live_chat_id(Json::parse(R"({"items":[{"liveStreamingDetails":{"activeLiveChatId":"C1"}}]})")), "C1");
  EXPECT_EQ(active_live_chat_id(Json::parse(R"({"items":[]})")), std::nullopt);
  EXPECT_EQ(active_live_chat_id(Json::parse(R"({"items":[{"liveStreamingDetails":{"activeLiveChatId":5}}]})")),
            std::nullopt);
}

TEST(YoutubeMessages, MapsEachItemType) {
  auto map = [](const char* text) { return map_youtube_message(Json::parse(text)); };
  // Runs of spaces in the text collapse to one.
  auto chat = map(R"({"snippet":{"type":"textMessageEvent","displayMessage":"hi  there"},
      "authorDetails":{"displayName":"Ann","isChatOwner":false,"isChatModerator":"true","isChatSponsor":true}})");
  ASSERT_TRUE(chat && chat->as<LiveEvent::Chat>());
  EXPECT_EQ(chat->as<LiveEvent::Chat>()->user, "Ann");
  EXPECT_EQ(chat->as<LiveEvent::Chat>()->text, "hi there");
  EXPECT_FALSE(chat->as<LiveEvent::Chat>()->moderator);  // only the JSON value true counts
  EXPECT_TRUE(chat->as<LiveEvent::Chat>()->subscriber);

  auto super = map(R"({"snippet":{"type":"superChatEvent","superChatDetails":{"amountDisplayString":"$5.00","userComment":"gg"}},
      "authorDetails":{"displayName":"Bo"}})");
  ASSERT_TRUE(super && super->as<LiveEvent::SuperChat>());
  EXPECT_EQ(super->as<LiveEvent::SuperChat>()->amount, "$5.00");
  EXPECT_EQ(super->as<LiveEvent::SuperChat>()->text, "gg");

  // An item with no authorDetails still maps, with an empty user and empty text.
  auto sticker = map(R"({"snippet":{"type":"superStickerEvent","superStickerDetails":{"amountDisplayString":"€2"}}})");
  ASSERT_TRUE(sticker && sticker->as<LiveEvent::SuperChat>());
  EXPECT_EQ(sticker->as<LiveEvent::SuperChat>()->amount, "€2");
  EXPECT_EQ(sticker->as<LiveEvent::SuperChat>()->text, "");
  EXPECT_EQ(sticker->as<LiveEvent::SuperChat>()->user, "");

  // A new sponsor counts one month and a milestone uses memberMonth. A gift count that is missing
  // or negative gives 1, and 4294967298 comes out as 2, the value modulo 2^32.
  EXPECT_EQ(map(R"({"snippet":{"type":"newSponsorEvent"}})")->as<LiveEvent::Subscribe>()->months, 1u);
  EXPECT_EQ(map(R"({"snippet":{"type":"memberMilestoneChatEvent","memberMilestoneChatDetails":{"memberMonth":7}}})")
                ->as<LiveEvent::Subscribe>()->months, 7u);
  EXPECT_EQ(map(R"({"snippet":{"type":"membershipGiftingEvent","membershipGiftingDetails":{"giftMembershipsCount":5}}})")
                ->as<LiveEvent::Gift>()->count, 5u);
  EXPECT_EQ(map(R"({"snippet":{"type":"membershipGiftingEvent"}})")->as<LiveEvent::Gift>()->count, 1u);
  EXPECT_EQ(map(R"({"snippet":{"type":"membershipGiftingEvent","membershipGiftingDetails":{"giftMembershipsCount":-2}}})")
                ->as<LiveEvent::Gift>()->count, 1u);
  EXPECT_EQ(map(R"({"snippet":{"type":"membershipGiftingEvent","membershipGiftingDetails":{"giftMembershipsCount":4294967298}}})")
                ->as<LiveEvent::Gift>()->count, 2u);
  // An unknown type, a missing type or a non-object item gives no event.
  EXPECT_FALSE(map(R"({"snippet":{"type":"pollEvent"}})"));
  EXPECT_FALSE(map(R"({"snippet":{}})"));
  EXPECT_FALSE(map(R"("not an object")"));
}

}  // namespace
}  // namespace vellora::chat
