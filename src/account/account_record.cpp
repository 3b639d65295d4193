/*
 * Turns the account record to and from JSON. account_record_json writes it with ordered JSON, so
 * keys keep the order they are inserted in. parse_account_record first builds a DOM through
 * RecordParser, a SAX handler that keeps a stack of open containers to spot a known field given
 * twice. read_record then walks that DOM, throwing BadRecord at any wrong type, which the parse
 * turns into one error.
 */
#include "account/account_record.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "common/bounded_json.hpp"

namespace vellora::account {
namespace {

using Json = nlohmann::ordered_json;

const std::set<std::string, std::less<>> kRecordFields = {"email", "session", "models", "imported"};
const std::set<std::string, std::less<>> kModelFields = {"title", "version", "packageId", "kind"};
const std::set<std::string, std::less<>> kImportedFields = {"name", "kind"};

// Builds the record's DOM with the shared depth limit (the parse stops at the first level too deep)
// and stops as well at a field given twice, which the DOM could not show afterwards (it keeps only
// the later value).
class RecordParser : public detail::DepthLimitedDomParser<Json> {
  using Base = detail::DepthLimitedDomParser<Json>;

 public:
  explicit RecordParser(Json& root) : Base(root) {}

  bool start_object(std::size_t size) { return enter(true) && Base::start_object(size); }
  bool start_array(std::size_t size) { return enter(false) && Base::start_array(size); }
  bool end_object() { return leave(), Base::end_object(); }
  bool end_array() { return leave(), Base::end_array(); }
  bool key(Json::string_t& name) {
    // Only fields listed for the current level are checked, so a repeated unknown key passes and
    // the DOM keeps its later value. Example: in {"models":{"a":{"title":"x","title":"y"}}} the
    // second title finds frames root, models and a, whose seen set already holds title, so the
    // parse stops.
    if (const auto* fields = known_fields(); fields && fields->count(name) && !frames_.back().seen.insert(name).second) {
      duplicate_field_ = true;
      return false;
    }
    pending_key_ = name;
    return Base::key(name);
  }

  bool duplicate_field() const { return duplicate_field_; }

 private:
  struct Frame {
    bool object;
    std::string name;  // the key this container stands under
    std::set<std::string, std::less<>> seen;
  };

  bool enter(bool object) {
    // Each container takes the key it stands under, which known_fields needs to tell a models
    // entry from an imported one; the root and containers inside arrays get an empty name.
    frames_.push_back({object, std::move(pending_key_), {}});
    pending_key_.clear();
    return true;
  }
  void leave() {
    if (!frames_.empty()) frames_.pop_back();
    pending_key_.clear();
  }

  // The fields of the record itself (depth 1) or of one entry of "models" or "imported" (depth 3).
  const std::set<std::string, std::less<>>* known_fields() const {
    if (frames_.size() == 1 && frames_[0].object) return &kRecordFields;
    // All three levels must be objects (the record, the models or imported map, one entry), so an
    // entry inside an array never matches.
    if (frames_.size() == 3 && frames_[0].object && frames_[1].object && frames_[2].object) {
      if (frames_[1].name == "models") return &kModelFields;
      if (frames_[1].name == "imported") return &kImportedFields;
    }
    return nullptr;
  }

  std::vector<Frame> frames_;
  std::string pending_key_;
  bool duplicate_field_ = false;
};

struct BadRecord {};

std::string text_field(const Json& object, const char* key, bool required) {
  auto found = object.find(key);
  if (found == object.end()) {
    // A missing optional field reads as empty; a present one of any type but string fails the
    // whole record.
    if (required) throw BadRecord{};
    return {};
  }
  if (!found->is_string()) throw BadRecord{};
  return found->get<std::string>();
}

const Json* map_field(const Json& record, const char* key) {
  auto found = record.find(key);
  if (found == record.end()) return nullptr;
  if (!found->is_object()) throw BadRecord{};
  return &*found;
}

Saved read_record(const Json& record) {
  if (!record.is_object()) throw BadRecord{};
  Saved saved;
  saved.email = text_field(record, "email", false);
  saved.session = text_field(record, "session", false);
  if (const Json* models = map_field(record, "models")) {
    for (const auto& [id, entry] : models->items()) {
      if (!entry.is_object()) throw BadRecord{};
      // Every field is read, and may throw, before the id check, so an entry with a bad id still
      // fails the record if a field has the wrong type; only a well-typed entry with a bad id is
      // dropped alone.
      OwnedModel model{text_field(entry, "title", true), text_field(entry, "version", true),
                       text_field(entry, "packageId", true), text_field(entry, "kind", false)};
      if (is_valid_model_id(id) && is_valid_model_id(model.package_id)) saved.models[id] = std::move(model);
    }
  }
  if (const Json* imported = map_field(record, "imported")) {
    for (const auto& [id, entry] : imported->items()) {
      if (!entry.is_object()) throw BadRecord{};
      Imported character{text_field(entry, "name", true), text_field(entry, "kind", false)};
      if (is_valid_model_id(id)) saved.imported[id] = std::move(character);
    }
  }
  return saved;
}

}  // namespace

bool is_valid_model_id(std::string_view id) {
  // Example: an empty id, a 65-character id or ".hidden" are refused; "a.b-c_1" passes.
  if (id.empty() || id.size() > 64 || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::string account_record_json(const Saved& record) {
  Json models = Json::object();
  for (const auto& [id, model] : record.models)
    models[id] = {{"title", model.title}, {"version", model.version}, {"packageId", model.package_id}, {"kind", model.kind}};
  Json imported = Json::object();
  for (const auto& [id, character] : record.imported) imported[id] = {{"name", character.name}, {"kind", character.kind}};
  Json plain = {{"email", record.email}, {"session", record.session}, {"models", std::move(models)},
                {"imported", std::move(imported)}};
  // Invalid UTF-8 in a text is replaced instead of making dump throw; the indent of -1 gives the
  // compact form.
  return plain.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Expected<Saved> parse_account_record(std::string_view text) {
  Json parsed;
  RecordParser parser(parsed);
  // A syntax error, excess depth and a repeated known field all give the same error, before
  // read_record sees the DOM.
  if (!Json::sax_parse(text.begin(), text.end(), &parser) || parser.too_deep() || parser.duplicate_field())
    return fail("the account record is not valid");
  try {
    return read_record(parsed);
  } catch (const BadRecord&) {
    return fail("the account record is not valid");
  }
}

}  // namespace vellora::account
