// Prints the key names the capture can send, as the JSON array kept in tests/input/key_names.json:
//   vellora_input_key_names > tests/input/key_names.json
#include <iostream>
#include <nlohmann/json.hpp>

#include "input/key_names.hpp"

int main() {
  nlohmann::json names = nlohmann::json::array();
  for (const auto& key : vellora::input::named_keys()) names.push_back(key.name);
  std::cout << names.dump(1) << '\n';
}
