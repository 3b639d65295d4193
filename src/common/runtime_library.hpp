#pragma once
// Libraries opened when first needed rather than at program load. Everything the program links is
// loaded and relocated before main runs, ahead of the avatar page's web process; libraries that only
// background work needs (gamepads, HTTP, the tray) are opened later, off that path. They stay loaded
// for the rest of the process: some start threads or register exit handlers.
#include <string>

#include "common/expected.hpp"

namespace vellora {

class RuntimeLibrary {
 public:
  // Opens `soname` (for example "libcurl.so.4"), or says why it could not.
  static Expected<RuntimeLibrary> open(const char* soname);

  // Points `slot` at the function `name`; a name the library lacks is remembered for complete().
  template <class Function>
  void bind(Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(symbol(name));
  }

  // Fine when every bind succeeded, else an error naming the library and the missing symbols.
  Expected<void> complete() const;

  // Opens `soname` and fills an `Api` table of function pointers through `bind_all(library, api)`;
  // an error when the library cannot be opened or lacks one of the functions.
  template <class Api, class BindAll>
  static Expected<Api> load(const char* soname, BindAll bind_all) {
    auto library = open(soname);
    if (!library) return fail(library.error());
    Api api;
    bind_all(*library, api);
    if (auto complete = library->complete(); !complete) return fail(complete.error());
    return api;
  }

 private:
  RuntimeLibrary(std::string soname, void* handle) : soname_(std::move(soname)), handle_(handle) {}
  void* symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string missing_;
};

}  // namespace vellora
