/*
 * Copies a page through, giving each inline script and style start tag a nonce attribute that
 * holds a placeholder token, without a full HTML parser. The main loop passes comments through
 * whole. It finds <script or <style by a case-insensitive name match, reads the tag's attribute
 * names with scan_start_tag, and copies the element's raw text up to its end tag unexamined.
 */
#include "html_nonces.hpp"

#include <cctype>
#include <set>

namespace vellora::embed {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Only the text side is lowered, so lower_word must already be lower case.
bool iequals_at(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (text.size() < at + lower_word.size()) return false;
  for (std::size_t i = 0; i < lower_word.size(); ++i)
    if (lower(text[at + i]) != lower_word[i]) return false;
  return true;
}

std::size_t ifind(std::string_view text, std::string_view lower_word, std::size_t from) {
  for (std::size_t i = from; i + lower_word.size() <= text.size(); ++i)
    if (iequals_at(text, i, lower_word)) return i;
  return std::string_view::npos;
}

// Scans a start tag from just after its name; returns the position after its ">" and the
// lower-case attribute names.
std::size_t scan_start_tag(std::string_view html, std::size_t at, std::set<std::string>& attributes) {
  // Each pass skips spaces and slashes, reads one attribute name, then skips its quoted or bare
  // value, so a ">" inside quotes never ends the tag.
  while (at < html.size()) {
    while (at < html.size() && (is_space(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return at + 1;
    std::string name;
    while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/')
      name.push_back(lower(html[at++]));
    attributes.insert(name);
    while (at < html.size() && is_space(html[at])) ++at;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && is_space(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        const std::size_t close = html.find(html[at], at + 1);
        // A quote that is never closed runs to the end of the page, which also ends the scan.
        at = close == std::string_view::npos ? html.size() : close + 1;
      } else {
        while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
      }
    }
  }
  // Reached when the page ends before ">": the caller then copies the rest of the page as part of
  // the tag.
  return html.size();
}

}  // namespace

Expected<std::string> mark_inline_elements(std::string_view html, NonceTokens tokens) {
  // Refusing a page that already holds a token keeps the later replacement from touching text that
  // was not added here.
  if (html.find(tokens.script) != std::string_view::npos || html.find(tokens.style) != std::string_view::npos)
    return fail("the page already contains a nonce placeholder token");

  std::string out;
  out.reserve(html.size() + 64);
  std::size_t at = 0;
  while (at < html.size()) {
    if (html.compare(at, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", at + 4);
      const std::size_t stop = end == std::string_view::npos ? html.size() : end + 3;
      out.append(html.substr(at, stop - at));
      at = stop;
      continue;
    }
    std::string_view element;
    if (html[at] == '<') {
      for (std::string_view candidate : {std::string_view("script"), std::string_view("style")}) {
        // For "<script>" at 0, after is 7 and holds ">", so it matches; "<scripts>" fails the
        // check and is copied as plain text.
        const std::size_t after = at + 1 + candidate.size();
        if (iequals_at(html, at + 1, candidate) &&
            (after >= html.size() || is_space(html[after]) || html[after] == '>' || html[after] == '/'))
          element = candidate;
      }
    }
    if (element.empty()) {
      out.push_back(html[at++]);
      continue;
    }

    const std::size_t name_end = at + 1 + element.size();
    std::set<std::string> attributes;
    const std::size_t tag_end = scan_start_tag(html, name_end, attributes);
    // A style always counts as inline. A script counts as inline only when it has no src
    // attribute, whatever that attribute's value.
    const bool is_inline = element == "style" || !attributes.contains("src");
    if (is_inline && attributes.contains("nonce"))
      return fail("an inline <" + std::string(element) + "> already has a nonce attribute");

    // The attribute goes right after the element name, so <script defer> becomes <script
    // nonce="<token>" defer>.
    out.append(html.substr(at, name_end - at));
    if (is_inline) {
      out.append(" nonce=\"");
      out.append(element == "script" ? tokens.script : tokens.style);
      out.push_back('"');
    }
    out.append(html.substr(name_end, tag_end - name_end));

    // The element's text is raw: copy it through its end tag without looking for tags inside.
    const std::size_t close = ifind(html, "</" + std::string(element), tag_end);
    const std::size_t stop = close == std::string_view::npos ? html.size() : close;
    out.append(html.substr(tag_end, stop - tag_end));
    at = stop;
    if (close != std::string_view::npos) {
      // Only "</script" or "</style" is copied here. The rest of the end tag, up to ">", goes out
      // as plain text on the next passes.
      out.append(html.substr(close, 2 + element.size()));
      at = close + 2 + element.size();
    }
  }
  return out;
}

}  // namespace vellora::embed
