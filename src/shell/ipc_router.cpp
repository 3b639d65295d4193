/*
 * Turns one request on the ipc scheme into an HTTP-like reply. handle answers CORS preflight at
 * once, then refuses anything whose Origin header is not PAGE_ORIGIN, anything not sent with POST
 * and any malformed command address. Names with the "plugin:" prefix are checked against the grant
 * table and run here against the PageHost. Other commands are checked against COMMAND_WINDOWS and
 * handed to the dispatcher. Every IpcReply goes through encode_reply, so each reply carries the
 * same CORS headers.
 */
#include "shell/ipc_router.hpp"

#include <nlohmann/json.hpp>

#include "common/bounded_json.hpp"
#include "shell/page_permissions.hpp"

namespace vellora::shell {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view IPC_PREFIX = "ipc://localhost/";

Headers cors_headers() {
  return {{"Access-Control-Allow-Origin", std::string(PAGE_ORIGIN)},
          {"Access-Control-Expose-Headers", "Content-Type"}};
}

IpcHttpReply error_reply(int status, const std::string& text) {
  // The text is dumped as a JSON string, with invalid UTF-8 replaced instead of throwing, so a
  // refusal that names an odd command still gets a body.
  IpcHttpReply reply{status, cors_headers(), Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)};
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

// An exact, case-sensitive linear search where the first match wins; callers pass lower-case names
// because request header names arrive lower-cased.
const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_json_body(const Headers& headers) {
  const std::string* type = find_header(headers, "content-type");
  // This is a prefix match at position 0, so "application/json; charset=utf-8" also counts as
  // JSON.
  return type && type->rfind("application/json", 0) == 0;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A '%' needs two characters after it: for "a%4", i+2 is 3, which equals the size, so the text
    // is rejected instead of being read past its end.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::optional<std::string> command_from_uri(std::string_view uri) {
  if (uri.substr(0, IPC_PREFIX.size()) != IPC_PREFIX) return std::nullopt;
  std::string_view encoded = uri.substr(IPC_PREFIX.size());
  if (auto cut = encoded.find_first_of("?#"); cut != std::string_view::npos) encoded = encoded.substr(0, cut);
  // Only a single path segment names a command, and this check runs on the still-encoded text.
  if (encoded.empty() || encoded.find('/') != std::string_view::npos) return std::nullopt;
  auto name = percent_decode(encoded);
  if (!name || name->empty()) return std::nullopt;
  return name;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

IpcHttpReply encode_reply(IpcReply reply) {
  switch (reply.kind) {
    case IpcReply::Kind::Json: {
      // An empty result is sent as the JSON literal null, so the page's JSON.parse always gets a
      // value.
      IpcHttpReply out{200, cors_headers(), reply.data.empty() ? "null" : std::move(reply.data)};
      out.headers.emplace_back("Content-Type", "application/json");
      return out;
    }
    case IpcReply::Kind::Bytes: {
      IpcHttpReply out{200, cors_headers(), std::move(reply.data)};
      out.headers.emplace_back("Content-Type", "application/octet-stream");
      return out;
    }
    case IpcReply::Kind::Error:
      break;
  }
  // Error replies, and any kind the switch does not return for, become status 400 with the message
  // as a JSON string.
  return error_reply(400, reply.data);
}

IpcReply IpcRouter::run_framework(const FrameworkGrant& grant, const IpcHttpRequest& request) {
  // The parse is bounded, and a body that is malformed or not an object (an array, say) refuses
  // the operation before any host call.
  Json args = parse_bounded_json_or_discarded<Json>(request.body);
  if (args.is_discarded() || !args.is_object()) return IpcReply::error("invalid args for " + std::string(grant.name));
  auto event_arg = [&]() -> std::optional<std::string> {
    auto it = args.find("event");
    if (it == args.end() || !it->is_string() || !valid_event_name(it->get<std::string>())) return std::nullopt;
    return it->get<std::string>();
  };
  switch (grant.operation) {
    case FrameworkOperation::Listen:
    case FrameworkOperation::Unlisten: {
      auto event = event_arg();
      if (!event) return IpcReply::error("invalid event name");
      if (grant.operation == FrameworkOperation::Listen)
        host_.listen(request.window_label, *event);
      else
        host_.unlisten(request.window_label, *event);
      return IpcReply::json("null");
    }
    case FrameworkOperation::Emit: {
      auto event = event_arg();
      if (!event) return IpcReply::error("invalid event name");
      auto payload = args.find("payload");
      // A missing payload is forwarded as null; any other value is re-serialized compactly, so the
      // page's own whitespace is not kept.
      host_.emit_all(*event, payload == args.end() ? "null" : payload->dump(-1, ' ', false, Json::error_handler_t::replace));
      return IpcReply::json("null");
    }
    case FrameworkOperation::StartDragging: {
      auto dragged = host_.start_dragging(request.window_label);
      return dragged ? IpcReply::json("null") : IpcReply::error(dragged.error());
    }
  }
  return IpcReply::error("unsupported operation");
}

void IpcRouter::handle(IpcHttpRequest request, Done done) {
  // Preflight is answered before the origin check, and no command runs for it.
  if (request.method == "OPTIONS") {
    IpcHttpReply reply{204, cors_headers(), ""};
    reply.headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
    reply.headers.emplace_back("Access-Control-Allow-Headers", "*");
    return done(std::move(reply));
  }
  auto command = command_from_uri(request.uri);
  // Nothing runs for a page of another origin, whatever it asks for.
  const std::string* origin = find_header(request.headers, "origin");
  if (!origin || *origin != PAGE_ORIGIN)
    return done(error_reply(403, refusal_text(command ? *command : request.uri)));
  if (request.method != "POST") return done(error_reply(405, "commands are sent with POST"));
  if (!command) return done(error_reply(400, "invalid command address"));

  if (is_framework_name(*command)) {
    const FrameworkGrant* grant = granted_operation(*command, request.window_label);
    if (!grant) return done(error_reply(403, refusal_text(*command)));
    return done(encode_reply(run_framework(*grant, request)));
  }

  if (!command_allowed(*command, request.window_label)) return done(error_reply(403, refusal_text(*command)));

  IpcRequest call;
  call.window_label = request.window_label;
  call.origin = *origin;
  call.command = std::move(*command);
  // Any body without a JSON Content-Type, octet-stream included, is marked raw for the command.
  call.raw = !is_json_body(request.headers);
  call.body = std::move(request.body);
  call.spooled = std::move(request.spooled);
  // Pages percent-encode their own header values (HTTP carries Latin-1 only); give commands the text.
  for (auto& [name, value] : request.headers) {
    // Only x- headers are decoded; a value whose escapes do not decode is passed on as sent.
    if (name.rfind("x-", 0) == 0)
      if (auto decoded = percent_decode(value)) value = std::move(*decoded);
    call.headers.emplace_back(std::move(name), std::move(value));
  }
  // With no dispatcher set, every application command is answered as unknown.
  if (!dispatch_) return done(error_reply(400, "unknown command " + call.command));
  // The dispatcher may answer later from its own thread; done moves into the responder, which
  // encodes whatever reply arrives.
  dispatch_(std::move(call), [done = std::move(done)](IpcReply reply) { done(encode_reply(std::move(reply))); });
}

}  // namespace vellora::shell
