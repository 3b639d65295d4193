/*
 * Answers one JSON-RPC 2.0 message posted to "/mcp". handle_jsonrpc refuses through guard_request
 * first. answer_jsonrpc then checks the size, parses with a depth bound, and sorts the message
 * into request, notification, client response or invalid. dispatch picks the method, and
 * tools/call goes through call_tool on the state's host. Every reply body comes from success or
 * jsonrpc_error and goes out through json_reply.
 */
#include "mcp/jsonrpc.hpp"

#include <algorithm>

#include "common/bounded_json.hpp"

#include "mcp/json_reply.hpp"
#include "mcp/request_guard.hpp"
#include "mcp/tool_catalogue.hpp"
#include "mcp/tools.hpp"

namespace vellora::mcp {
namespace {

// These are the standard JSON-RPC 2.0 error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;

Json success(const Json& id, Json result) {
  Json envelope = Json::object();
  envelope["jsonrpc"] = "2.0";
  envelope["id"] = id;
  envelope["result"] = std::move(result);
  return envelope;
}

Json initialize_result(const Json& params) {
  const Json* requested = member(params, "protocolVersion");
  // Both branches are views: a conditional with a `const char*` branch would make a temporary string.
  std::string_view wanted = requested && requested->is_string() ? std::string_view(requested->get_ref<const std::string&>())
                                                                 : std::string_view();
  Json result = Json::object();
  // A client asking for "2025-06-18" gets that version back. An unlisted or missing version gets
  // the first entry, "2025-11-25".
  result["protocolVersion"] = negotiate_protocol_version(wanted).value_or(SUPPORTED_PROTOCOL_VERSIONS.front());
  result["capabilities"] = {{"tools", Json::object()}};
  Json server = Json::object();
  server["name"] = "vask";
  server["title"] = "Vellora character";
  server["version"] = "0.7.5";
  result["serverInfo"] = std::move(server);
  result["instructions"] = SERVER_INSTRUCTIONS;
  return result;
}

Json tools_call(const live::McpHost& host, const Json& id, const Json& params) {
  const Json* name = member(params, "name");
  if (!name || !name->is_string()) return jsonrpc_error(id, INVALID_PARAMS, "Missing tool name");
  const Json* given = member(params, "arguments");
  // Missing arguments count as an empty object, but present arguments that are not an object give
  // INVALID_PARAMS.
  const Json arguments = given ? *given : Json::object();
  if (!arguments.is_object()) return jsonrpc_error(id, INVALID_PARAMS, "Tool arguments must be an object");

  ToolOutcome outcome = call_tool(host, name->get_ref<const std::string&>(), arguments);
  Json item = Json::object();
  item["type"] = "text";
  // A failing tool is not a JSON-RPC error. The reply is still a success, with the error text as
  // content and isError set to true.
  item["text"] = outcome ? compact(*outcome) : outcome.error();
  Json result = Json::object();
  result["content"] = Json::array({std::move(item)});
  result["isError"] = !outcome.has_value();
  return success(id, std::move(result));
}

Json dispatch(McpServerState& state, const std::string& method, const Json& id, const Json& params) {
  if (method == "ping") return success(id, Json::object());
  if (method == "initialize") return success(id, initialize_result(params));
  if (method == "tools/list") return success(id, Json{{"tools", list_tools()}});
  if (method == "tools/call") return tools_call(*state.host, id, params);
  // For an unknown method, the id is echoed so the client can match the error to its request.
  return jsonrpc_error(id, METHOD_NOT_FOUND, "Method not found");
}

}  // namespace

Json jsonrpc_error(const Json& id, int code, std::string_view message) {
  Json error = Json::object();
  error["code"] = code;
  error["message"] = message;
  Json envelope = Json::object();
  envelope["jsonrpc"] = "2.0";
  envelope["id"] = id;
  envelope["error"] = std::move(error);
  return envelope;
}

std::optional<Json> read_params(const Json& request) {
  // Params of any type are returned. member() sees an array as having no members, so initialize
  // treats it as asking for no version and tools/call reports a missing name.
  if (const Json* params = member(request, "params")) return *params;
  return std::nullopt;
}

std::optional<std::string_view> negotiate_protocol_version(std::string_view requested) {
  auto it = std::find(SUPPORTED_PROTOCOL_VERSIONS.begin(), SUPPORTED_PROTOCOL_VERSIONS.end(), requested);
  if (it == SUPPORTED_PROTOCOL_VERSIONS.end()) return std::nullopt;
  return *it;
}

namespace {

// A request that passed the guard.
HttpResponse answer_jsonrpc(McpServerState& state, std::string_view body) {
  // The size is checked before parsing, so an oversized body is never parsed and gets an empty
  // 413.
  if (body.size() > MAX_MCP_BODY) return HttpResponse::empty(413);

  // A body nested too deep is refused as broken JSON: the error's message is a fixed text.
  auto parsed = parse_bounded_json<Json>(body);
  if (!parsed) return json_reply(400, jsonrpc_error(nullptr, PARSE_ERROR, "Parse error"));
  const Json& message = *parsed;
  // An array gets a 400. Other non-object JSON, such as a number or a string, gets a 200 with
  // INVALID_REQUEST.
  if (message.is_array()) return json_reply(400, jsonrpc_error(nullptr, INVALID_REQUEST, "Batches are not supported"));
  if (!message.is_object()) return json_reply(200, jsonrpc_error(nullptr, INVALID_REQUEST, "Invalid request"));

  const Json* id = member(message, "id");
  const Json* method = member(message, "method");
  const Json* version = member(message, "jsonrpc");
  const bool has_method = method && method->is_string();
  const bool version_right = version && version->is_string() && version->get_ref<const std::string&>() == "2.0";

  if (version_right && has_method) {
    // A notification is not passed to dispatch, whatever its method.
    if (!id) return HttpResponse::empty(202);  // a notification: nothing runs
    // A null, boolean, object or array id is refused, and the error carries a null id.
    if (!id->is_number() && !id->is_string()) {
      return json_reply(200, jsonrpc_error(nullptr, INVALID_REQUEST, "Invalid request id"));
    }
    const Json params = read_params(message).value_or(Json::object());
    return json_reply(200, dispatch(state, method->get_ref<const std::string&>(), *id, params));
  }
  // A response from the client (to a request this server never sends) is acknowledged.
  if (!has_method && (member(message, "result") || member(message, "error"))) return HttpResponse::empty(202);
  // The id is echoed even when it is not a number or a string, since this branch does not check
  // its type.
  return json_reply(200, jsonrpc_error(id ? *id : Json(nullptr), INVALID_REQUEST, "Invalid request"));
}

}  // namespace

HttpResponse handle_jsonrpc(McpServerState& state, const HeaderList& headers, std::string_view body) {
  // A nonzero result from guard_request becomes the status of an empty refusal, and the body is
  // not read.
  if (unsigned refusal = guard_request(state, headers, std::nullopt)) return HttpResponse::empty(refusal);
  return answer_jsonrpc(state, body);
}

}  // namespace vellora::mcp
