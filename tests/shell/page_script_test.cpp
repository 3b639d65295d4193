// The event-delivery script must hand the page the event name and the payload text unchanged, whatever
// they contain. Node evaluates the generated script as the independent check.
#include "shell/page_script.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace vellora::shell;

namespace {

// What Node prints when it runs `script`.
std::string node_output(const std::string& script) {
  char path[] = "/tmp/vellora-dispatch-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "<no temp file>";
  close(fd);
  std::ofstream(path) << script << "\n";
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("node " + std::string(path)).c_str(), "r"), pclose);
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  std::remove(path);
  return out;
}

// Runs `script` with a stub page-side object and returns what __dispatch received, as hex of the
// UTF-8 bytes of "<event>\n<payload>".
std::string dispatched_by_node(const std::string& script) {
  return node_output("const window = { __VELLORA_IPC__: { __dispatch: (e, p) => process.stdout.write("
                     "Buffer.from(e + '\\n' + p, 'utf8').toString('hex')) } };\n" +
                     script);
}

std::string hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

}  // namespace

TEST(PageScript, DispatchKeepsNameAndPayloadTextExactly) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // Quotes, backslashes, a closing script tag, raw line/paragraph separators, non-ASCII, key order.
  const std::string payloads[] = {
      R"({"z":"a\"b\\c</script>","a":[1,2.5,null]})",
      "{\"text\":\"M\xc3\xa8o ng\xe1\xbb\xa7 \xe2\x80\xa8\xe2\x80\xa9 \xf0\x9f\x98\xba\"}",
      "\"line\\nbreak\"",
      "null",
  };
  for (const auto& payload : payloads)
    EXPECT_EQ(dispatched_by_node(dispatch_script("vask://config", payload)), hex("vask://config\n" + payload)) << payload;
}

// A lone surrogate anywhere in a command's arguments (a key or a value) must not cost the whole request:
// the body the page script sends is read by our own JSON parser, with U+FFFD in its place.
TEST(PageScript, CommandBodiesAreWellFormedForTheBackEnd) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string body = node_output(
      "globalThis.window = {};\n"
      "globalThis.fetch = async (url, init) => { process.stdout.write(init.body); throw new Error('stop'); };\n" +
      std::string(page_ipc_script()) +
      "\nwindow.__VELLORA_IPC__.invoke('report_state', {'\\ud800key': 'a\\udc00', pair: '\\ud83d\\ude3a',"
      " text: '\\\\ud800 stays', both: '\\\\\\ud800'}).catch(() => {});");
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << body;
  EXPECT_EQ(parsed, nlohmann::json::parse(R"({"\ufffdkey": "a\ufffd", "pair": "\ud83d\ude3a", "text": "\\ud800 stays",)"
                                          R"( "both": "\\\ufffd"})"))
      << body;
}
