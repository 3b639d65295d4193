/*
 * Picks a served file's Content-Type: content_type sniffs the bytes unless the name ends in
 * ".svg", keeps a non-empty sniffed type, and otherwise maps the name's extension.
 * sniff_content_type tries RIFF subtypes, then the signature table in order, then ZIP documents,
 * then text rules for shell scripts, XML and HTML.
 */
#include "assets/content_type.hpp"

#include <array>
#include <cctype>
#include <string>

namespace vellora::assets {
namespace {

// False rather than reading past the end when `content` is shorter than offset plus magic.
bool starts_with_at(std::string_view content, std::size_t offset, std::string_view magic) {
  return content.size() >= offset + magic.size() && content.substr(offset, magic.size()) == magic;
}

// `lower_prefix` must already be lowercase; only `text` is folded.
bool ascii_iequals_prefix(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != lower_prefix[i]) return false;
  return true;
}

struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// First match wins. Kept to formats with long or distinctive signatures, so that text files are
// never mistaken for binary ones.
constexpr std::array kSignatures{
    // executables and WebAssembly
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "\x7F" "ELF"sv, "application/x-executable"},
    // images
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    // video and audio (RIFF containers are told apart at offset 8 below)
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    // documents and archives
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
};

// ZIP-based documents (OpenDocument, EPUB) name their type in a first, stored entry "mimetype".
std::string_view zip_document_type(std::string_view content) {
  static constexpr std::array kDocumentTypes{
      "application/epub+zip"sv,
      "application/vnd.oasis.opendocument.text"sv,
      "application/vnd.oasis.opendocument.spreadsheet"sv,
      "application/vnd.oasis.opendocument.presentation"sv,
  };
  // A ZIP local file header is 30 bytes, so the first entry's name starts at 30; with the 8-byte
  // name "mimetype" and no extra field, its stored contents start at 38. Any other ZIP gives empty
  // here and becomes "application/zip".
  if (!starts_with_at(content, 30, "mimetype")) return {};
  for (std::string_view type : kDocumentTypes)
    if (starts_with_at(content, 38, type)) return type;
  return {};
}

std::string_view text_type(std::string_view content) {
  // A UTF-8 byte order mark is skipped; "#!" counts only at the very start, before whitespace is
  // skipped.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  if (content.starts_with("#!")) return "text/x-shellscript";
  const std::size_t start = content.find_first_not_of(" \t\r\n\f");
  // Empty or all-whitespace content has no type here, so the extension decides.
  if (start == std::string_view::npos) return {};
  const std::string_view text = content.substr(start);
  if (ascii_iequals_prefix(text, "<?xml")) return "text/xml";
  static constexpr std::array kHtmlStarts{"<!doctype html"sv, "<html"sv, "<head"sv, "<body"sv, "<script"sv,
                                          "<style"sv, "<title"sv, "<iframe"sv, "<table"sv, "<div"sv,
                                          "<font"sv, "<h1"sv, "<br"sv, "<p"sv, "<a"sv, "<b"sv, "<!--"sv};
  for (std::string_view tag : kHtmlStarts) {
    if (!ascii_iequals_prefix(text, tag)) continue;
    // A comment opener needs no terminator after it.
    if (tag == "<!--") return "text/html";
    // The tag must end here: "<p>" or "<p " is HTML, "<path" is not.
    const char next = text.size() > tag.size() ? text[tag.size()] : '\0';
    // Example: "<P class=x>" matches "<p" followed by a space and is HTML; "<path d=…>" fails "<p"
    // on the "a" and matches no later tag, so it gets no type.
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/')
      return "text/html";
  }
  return {};
}

}  // namespace

std::string_view sniff_content_type(std::string_view content) {
  // The RIFF subtype sits at offset 8, which the signature table does not hold; an unknown subtype
  // falls through to the table and the text rules.
  if (starts_with_at(content, 0, "RIFF") && content.size() >= 12) {
    const std::string_view kind = content.substr(8, 4);
    if (kind == "WEBP") return "image/webp";
    if (kind == "WAVE") return "audio/x-wav";
    if (kind == "AVI ") return "video/x-msvideo";
  }
  for (const Signature& signature : kSignatures)
    if (starts_with_at(content, signature.offset, signature.magic)) return signature.type;
  if (starts_with_at(content, 0, "PK\x03\x04")) {
    const std::string_view document = zip_document_type(content);
    return document.empty() ? std::string_view("application/zip") : document;
  }
  return text_type(content);
}

std::string_view extension_content_type(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view raw = dot == std::string_view::npos ? name : name.substr(dot + 1);
  // Lowercased so "NOTES.TXT" maps like "notes.txt"; a name with no dot is looked up whole, so
  // "README" becomes "readme", finds nothing and gets "text/html".
  std::string extension(raw);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"}, {"styl", "text/css"},
      {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
      {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"}, {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"}, {"svg", "image/svg+xml"}, {"txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (extension == ext) return type;
  return "text/html";
}

std::string_view content_type(std::string_view request_name, std::string_view content) {
  // An SVG file starting with "<?xml" would otherwise be sniffed as "text/xml" instead of
  // "image/svg+xml".
  if (!request_name.ends_with(".svg")) {
    const std::string_view sniffed = sniff_content_type(content);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return extension_content_type(request_name);
}

}  // namespace vellora::assets
