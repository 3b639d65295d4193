// Build step: turns asset folders into an embedded table. Each file becomes one complete Brotli
// stream (quality 11, 22-bit window); all streams go into one blob that the generated assembler
// file pulls in with .incbin; the generated C++ file holds the sorted records, the SHA-256 hash
// source of every script, and the nonce placeholder tokens that the pages' inline elements got.
//
//   vellora_embed_assets --out-dir DIR --name NAME [--dir FOLDER PREFIX]... [--file FILE PATH]...
//
// Writes DIR/NAME.cpp, DIR/NAME.S, DIR/NAME.bin and DIR/NAME.manifest (path, source file, stored
// and original size per line), each only when its content changed. Compressed streams are cached
// in DIR/NAME.cache by content hash, so an edited page recompresses only itself.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "html_nonces.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;
constexpr std::string_view kScriptToken = "__VELLORA_SCRIPT_NONCE_3c9e51__";
constexpr std::string_view kStyleToken = "__VELLORA_STYLE_NONCE_3c9e51__";

struct Asset {
  std::string path;   // "/assets/app-1234.js"
  fs::path source;
  std::string content;  // as embedded (pages carry their placeholders)
  std::string digest;   // raw SHA-256 of content
  std::string stream;   // Brotli
};

[[noreturn]] void die(const std::string& message) {
  std::cerr << "embed_assets: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) die("cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_if_changed(const fs::path& file, const std::string& content) {
  std::error_code ec;
  if (fs::exists(file, ec) && fs::file_size(file, ec) == content.size() && read_file(file) == content) return;
  const fs::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) die("cannot write " + temporary.string());
  }
  fs::rename(temporary, file);
}

std::string sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string compress(const std::string& content) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const uint8_t*>(content.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    die("Brotli compression failed");
  out.resize(size);
  return out;
}

// A C++ string literal; octal escapes cannot run into the following character the way \x can.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

bool is_script(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }
bool is_page(std::string_view path) { return path.ends_with(".html"); }

std::string join_path(std::string prefix, const std::string& relative) {
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix + "/" + relative;
}

void add_asset(std::map<std::string, Asset>& assets, std::string path, const fs::path& source) {
  if (path.find('\\') != std::string::npos) die("a path may not hold a backslash: " + path);
  if (assets.contains(path))
    die("two files for " + path + ": " + assets[path].source.string() + " and " + source.string());
  assets[path] = Asset{path, source, {}, {}, {}};
}

void compress_all(std::vector<Asset*>& pending) {
  std::atomic<std::size_t> next{0};
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), pending.size()));
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i)
    threads.emplace_back([&] {
      for (std::size_t index; (index = next++) < pending.size();) pending[index]->stream = compress(pending[index]->content);
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out_dir;
  std::string name;
  std::map<std::string, Asset> assets;  // sorted by path: the order the lookup relies on
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) die("missing value after " + std::string(arg));
      return std::string(argv[++i]);
    };
    if (arg == "--out-dir") {
      out_dir = value();
    } else if (arg == "--name") {
      name = value();
    } else if (arg == "--dir") {
      const fs::path folder = value();
      const std::string prefix = value();
      if (!fs::is_directory(folder)) die("not a folder: " + folder.string());
      for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        add_asset(assets, join_path(prefix, fs::relative(item.path(), folder).generic_string()), item.path());
      }
    } else if (arg == "--file") {
      const fs::path file = value();
      add_asset(assets, value(), file);
    } else {
      die("unknown argument " + std::string(arg));
    }
  }
  if (out_dir.empty() || name.empty()) die("--out-dir and --name are required");
  fs::create_directories(out_dir);
  const fs::path cache_dir = out_dir / (name + ".cache");
  fs::create_directories(cache_dir);

  // Read, mark the pages, and take what the cache already holds.
  std::vector<Asset*> pending;
  std::set<std::string> cache_used;
  for (auto& [path, asset] : assets) {
    asset.content = read_file(asset.source);
    if (is_page(path)) {
      auto marked = vellora::embed::mark_inline_elements(asset.content, {kScriptToken, kStyleToken});
      if (!marked) die(path + ": " + marked.error());
      asset.content = std::move(*marked);
    }
    asset.digest = sha256(asset.content);
    const std::string cache_name = hex(asset.digest) + ".q" + std::to_string(kQuality) + "w" +
                                   std::to_string(kWindowBits) + ".br";
    cache_used.insert(cache_name);
    if (fs::exists(cache_dir / cache_name))
      asset.stream = read_file(cache_dir / cache_name);
    else
      pending.push_back(&asset);
  }
  compress_all(pending);
  for (Asset* asset : pending)
    write_if_changed(cache_dir / (hex(asset->digest) + ".q" + std::to_string(kQuality) + "w" +
                                  std::to_string(kWindowBits) + ".br"),
                     asset->stream);
  for (const auto& item : fs::directory_iterator(cache_dir))
    if (!cache_used.contains(item.path().filename().string())) fs::remove(item.path());

  // The blob, the records and the manifest.
  std::string blob;
  std::ostringstream records, hashes, manifest;
  for (const auto& [path, asset] : assets) {
    records << "    {" << cpp_literal(path) << ", " << blob.size() << "u, " << asset.stream.size() << "u, "
            << asset.content.size() << "u},\n";
    manifest << path << '\t' << fs::absolute(asset.source).string() << '\t' << asset.stream.size() << '\t'
             << asset.content.size() << '\n';
    if (is_script(path)) hashes << "    \"'sha256-" << base64(asset.digest) << "'\",\n";
    blob += asset.stream;
  }

  const std::string symbol = "vellora_asset_blob_" + name;
  const fs::path blob_file = fs::absolute(out_dir / (name + ".bin"));
  std::ostringstream cpp;
  cpp << "// Generated by tools/embed_assets; do not edit.\n"
      << "#include <string_view>\n\n#include \"assets/asset_table.hpp\"\n\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace vellora::assets {\nnamespace {\n\n"
      << "using namespace std::string_view_literals;\n\n"
      << "constexpr AssetRecord kRecords[] = {\n" << records.str()
      << "    {\"\"sv, 0u, 0u, 0u}};  // end marker, not part of the table\n\n"
      << "constexpr std::string_view kScriptHashes[] = {\n" << hashes.str() << "    \"\"sv};  // end marker\n\n"
      << "}  // namespace\n\n"
      << "const AssetTable& " << name << "_asset_table() {\n"
      << "  static const AssetTable table{\n"
      << "      " << symbol << ",\n"
      << "      std::span(kRecords, std::size(kRecords) - 1),\n"
      << "      std::span(kScriptHashes, std::size(kScriptHashes) - 1),\n"
      << "      {},\n"
      << "      " << cpp_literal(kScriptToken) << ",\n"
      << "      " << cpp_literal(kStyleToken) << "};\n"
      << "  return table;\n}\n\n}  // namespace vellora::assets\n";

  std::string escaped_blob;
  for (char c : blob_file.string()) {
    if (c == '"' || c == '\\') escaped_blob.push_back('\\');
    escaped_blob.push_back(c);
  }
  std::ostringstream assembly;
  assembly << "/* Generated by tools/embed_assets; do not edit. */\n"
           << "    .section .rodata." << symbol << ",\"a\",@progbits\n"
           << "    .balign 16\n"
           << "    .globl " << symbol << "\n"
           << "    .type " << symbol << ", @object\n"
           << symbol << ":\n"
           << "    .incbin \"" << escaped_blob << "\"\n"
           << "    .byte 0 /* keeps the symbol inside the section when the blob is empty */\n"
           << "    .size " << symbol << ", . - " << symbol << "\n"
           << "    .section .note.GNU-stack,\"\",@progbits\n";

  write_if_changed(blob_file, blob);
  write_if_changed(out_dir / (name + ".cpp"), cpp.str());
  write_if_changed(out_dir / (name + ".S"), assembly.str());
  write_if_changed(out_dir / (name + ".manifest"), manifest.str());
  std::cout << "embed_assets: " << assets.size() << " files, " << blob.size() << " bytes stored, "
            << pending.size() << " compressed anew\n";
  return 0;
}
