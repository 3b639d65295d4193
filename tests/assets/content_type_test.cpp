/*
 * Table-driven check of content_type, which takes a file name and its leading bytes. A known byte
 * signature decides the type first. Without one, the extension decides, and names with no known
 * extension fall back to text/html. The only exception is ".svg", which is typed by extension even
 * when its content carries a signature.
 */
#include "assets/content_type.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(ContentType, SignaturesThenExtension) {
  struct Case {
    std::string name;
    std::string content;
    std::string type;
  };
  // The EPUB case places "mimetype" at offset 30, that is the 4-byte zip header plus 26 zero
  // bytes, and its value follows. HTML is still detected after leading whitespace. A zip signature
  // that does not start at offset 0 is not matched. Extensions match in any case, as with ".LESS".
  // Empty content with an unknown extension, such as ".tar", also falls to text/html.
  const std::vector<Case> cases{
      // Signatures win over the extension.
      {"vision_wasm_internal.wasm", "\0asm\1\0\0\0"s, "application/wasm"},
      {"module.js", "\0asm\1\0\0\0"s, "application/wasm"},
      {"thumb.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"vask.miso.vask", "PK\3\4\x14\0\0\0"s, "application/zip"},
      {"story.zip", "PK\3\4"s + std::string(26, '\0') + "mimetypeapplication/epub+zip", "application/epub+zip"},
      {"picture.bin", "RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"clip.bin", "\0\0\0\x18" "ftypmp42"s, "video/mp4"},
      {"font.bin", "wOF2\0\1\0\0"s, "font/woff2"},
      {"page.txt", "\n  <!DOCTYPE html><html>", "text/html"},
      {"page.json", "<p>hello</p>", "text/html"},
      {"run.txt", "#!/bin/sh\n", "text/x-shellscript"},
      {"feed.json", "<?xml version=\"1.0\"?>", "text/xml"},
      // No signature: the extension decides.
      {"vask.mochi.vrm", "glTF\2\0\0\0"s, "text/html"},
      {"gesture_recognizer.task", "\0\0PK\3\4"s, "text/html"},
      {"drawing.json", "<path d=\"M0\"/>", "application/json"},
      {"index.json", "[\n  {}\n]", "application/json"},
      {"settings-Q9.css", "body{}", "text/css"},
      {"theme.LESS", "a{}", "text/css"},
      {"app-1.js", "import{a}from\"./b.js\";", "text/javascript"},
      {"worker.mjs", "export{}", "text/javascript"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"notes.txt", "plain words", "text/plain"},
      {"table.csv", "a,b", "text/csv"},
      {"favicon.ico", "\0\0\2\0"s, "image/vnd.microsoft.icon"},
      {"blob.bin", "\1\2\3", "application/octet-stream"},
      {"settings", "{}", "text/html"},
      {"archive.tar", "", "text/html"},
      // A name ending in ".svg" goes by extension only.
      {"logo.svg", "<!doctype html><svg/>", "image/svg+xml"},
      {"logo.svg", "\x89PNG\r\n\x1A\n"s, "image/svg+xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace names the failing case, because the loop gives no other clue.
    EXPECT_EQ(vellora::assets::content_type(c.name, c.content), c.type);
  }
}

}  // namespace
