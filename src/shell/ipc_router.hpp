#pragma once
// The page command channel, free of any toolkit: turns one HTTP-like request on ipc://localhost/<command>
// into an answer. It checks the page's origin before anything runs, answers the framework operations
// under the permission table, and hands every other command to the dispatcher.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "shell/page_permissions.hpp"
#include "shell/shell.hpp"

namespace vellora::shell {

struct IpcHttpRequest {
  std::string method;        // "POST", "OPTIONS", ...
  std::string uri;           // "ipc://localhost/get_config"
  Headers headers;           // names lower-case
  std::string body;
  std::string window_label;  // empty when the web view is not one of ours
  std::shared_ptr<const SpooledBody> spooled;  // a large raw body, instead of `body`
};

struct IpcHttpReply {
  int status = 200;
  Headers headers;
  std::string body;
};

// What the framework operations need of the shell.
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual void listen(const std::string& label, const std::string& event) = 0;
  virtual void unlisten(const std::string& label, const std::string& event) = 0;
  virtual void emit_all(std::string_view event, std::string payload_json) = 0;
  virtual Expected<void> start_dragging(std::string_view label) = 0;
};

// "ipc://localhost/<percent-encoded name>" to the name; nullopt for anything else.
std::optional<std::string> command_from_uri(std::string_view uri);
std::optional<std::string> percent_decode(std::string_view text);
// Event names: letters, digits, '-', '/', ':', '_' (so "vask://config" passes).
bool valid_event_name(std::string_view name);

IpcHttpReply encode_reply(IpcReply reply);

// True when the request's Content-Type says JSON.
bool is_json_body(const Headers& headers);

class IpcRouter {
 public:
  using Dispatch = std::function<void(IpcRequest, IpcResponder)>;
  using Done = std::function<void(IpcHttpReply)>;

  IpcRouter(PageHost& host, Dispatch dispatch) : host_(host), dispatch_(std::move(dispatch)) {}
  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }

  // Answers exactly once through `done`, possibly later and from another thread (the dispatcher's).
  void handle(IpcHttpRequest request, Done done);

 private:
  IpcReply run_framework(const FrameworkGrant& grant, const IpcHttpRequest& request);

  PageHost& host_;
  Dispatch dispatch_;
};

}  // namespace vellora::shell
