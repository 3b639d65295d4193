#pragma once
// Python's json module as an independent judge of the settings file's text.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vellora::core::testing {

// json.dumps(json.loads(input), indent=2, ensure_ascii=False), or the compact form with
// separators=(",", ":") when `pretty` is false.
inline std::string python_json(const std::string& input, bool pretty = true) {
  const auto path = std::filesystem::temp_directory_path() / ("vellora-oracle-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path, std::ios::binary) << input;
  const std::string options = pretty ? "indent=2" : "separators=(',', ':')";
  // Debian's interpreter directly: a version-manager shim costs half a second per call.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command =
      python + " -c \"import json,sys; sys.stdout.write(json.dumps(json.loads(open(sys.argv[1], encoding='utf-8').read()), " +
      options + ", ensure_ascii=False))\" '" + path.string() + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

}  // namespace vellora::core::testing
