#pragma once
// The saved account record: who signed in last, the session, the library characters downloaded to
// this computer and the characters imported from files. Its plain form is compact JSON with a fixed
// key order; "account.bin" holds it protected (account_protection.hpp).
#include <map>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace vellora::account {

struct OwnedModel {
  std::string title;
  std::string version;
  std::string package_id;
  std::string kind;  // "2d" or "3d"

  bool operator==(const OwnedModel&) const = default;
};

struct Imported {
  std::string name;
  std::string kind;  // "2d" or "3d"

  bool operator==(const Imported&) const = default;
};

struct Saved {
  std::string email;    // the account last signed in here; kept when signing out
  std::string session;  // empty: signed out
  std::map<std::string, OwnedModel> models;  // by product id, bytewise ascending
  std::map<std::string, Imported> imported;  // by character id, bytewise ascending

  bool operator==(const Saved&) const = default;
};

// Ids of library models, packages and catalogue items, and of imported characters: 1 to 64
// characters from A-Z a-z 0-9 "." "_" "-", not beginning with ".". Only such ids go into a route or a
// file name.
bool is_valid_model_id(std::string_view id);

// {"email","session","models":{id:{"title","version","packageId","kind"}},"imported":{id:{"name","kind"}}}
std::string account_record_json(const Saved& record);

// Keys in any order, unknown keys ignored, missing texts empty and missing maps empty; a model needs
// "title", "version" and "packageId", an imported character "name"; "kind" defaults to empty. A field
// given twice, a value of the wrong type, nesting deeper than 64 or a syntax error fails the whole
// record. An id given twice keeps its later entry; an entry whose id (or package id) breaks the id
// rule is dropped alone.
Expected<Saved> parse_account_record(std::string_view text);

}  // namespace vellora::account
