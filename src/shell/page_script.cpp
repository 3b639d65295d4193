#include "shell/page_script.hpp"

#include <nlohmann/json.hpp>

namespace vellora::shell {

std::string_view page_ipc_script() {
  // The installed property is non-configurable, and the early return when __VELLORA_IPC__ already
  // exists makes a second injection into the same page do nothing.
  static constexpr std::string_view SCRIPT = R"JS((() => {
  "use strict";
  if (window.__VELLORA_IPC__) return;
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextId = 1;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  // JSON.stringify writes a lone surrogate (a name read from a file, say) as an escape that the back
  // end's parser refuses with the whole request; it is sent as U+FFFD. Paired surrogates are written
  // as they are, so every such escape (one not after an escaped backslash) is a lone one.
  const wellFormedJson = (text) => text.replace(/(?<!\\)((?:\\\\)*)\\ud[89a-f][0-9a-f]{2}/g, "$1\\ufffd");

  async function invoke(cmd, args, options) {
    const headers = {};
    // Header values travel percent-encoded: HTTP carries Latin-1 only. The shell decodes x-* headers.
    for (const [name, value] of Object.entries((options && options.headers) || {})) {
      headers[name] = encodeURIComponent(String(value));
    }
    let body;
    if (isBytes(args)) {
      headers["Content-Type"] = "application/octet-stream";
      body = args;
    } else {
      headers["Content-Type"] = "application/json";
      body = wellFormedJson(JSON.stringify(args === undefined || args === null ? {} : args));
    }
    let response;
    try {
      response = await fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", headers, body });
    } catch (error) {
      throw "could not reach the application for " + cmd;
    }
    const type = response.headers.get("Content-Type") || "";
    if (response.status !== 200) {
      const text = await response.text();
      let message = text;
      try { message = JSON.parse(text); } catch (_) {}
      throw typeof message === "string" ? message : JSON.stringify(message);
    }
    if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
    const text = await response.text();
    return text === "" ? null : JSON.parse(text);
  }

  async function listen(event, handler) {
    let handlers = listeners.get(event);
    const first = !handlers;
    if (first) { handlers = new Map(); listeners.set(event, handlers); }
    const id = nextId++;
    handlers.set(id, handler);
    if (first) {
      try {
        await invoke("plugin:event|listen", { event });
      } catch (error) {
        handlers.delete(id);
        if (handlers.size === 0 && listeners.get(event) === handlers) listeners.delete(event);
        throw error;
      }
    }
    return () => {
      const current = listeners.get(event);
      if (!current || !current.delete(id) || current.size > 0) return;
      listeners.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => {});
    };
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload: payload === undefined ? null : payload }).then(() => undefined);
  }

  function startDragging() {
    return invoke("plugin:window|start_dragging", {}).then(() => undefined);
  }

  function dispatch(event, payloadJson) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    const payload = JSON.parse(payloadJson);
    for (const handler of Array.from(handlers.values())) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  }

  Object.defineProperty(window, "__VELLORA_IPC__", {
    value: Object.freeze({ invoke, listen, emit, startDragging, __dispatch: dispatch }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
  return SCRIPT;
}

std::string dispatch_script(std::string_view event, std::string_view payload_json) {
  using Json = nlohmann::json;
  auto quote = [](std::string_view text) {
    // Both values are dumped as JSON string literals with ensure_ascii set, so quotes, backslashes
    // and non-ASCII characters are escaped and invalid UTF-8 is replaced; the payload therefore
    // arrives as a string that __dispatch passes to JSON.parse.
    return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
  };
  // The && guard makes the snippet do nothing in a page without the object; for example, event "a"
  // with payload {"x":1} gives a call of __dispatch("a","{\"x\":1}").
  return "window.__VELLORA_IPC__&&window.__VELLORA_IPC__.__dispatch(" + quote(event) + "," + quote(payload_json) + ");";
}

}  // namespace vellora::shell
