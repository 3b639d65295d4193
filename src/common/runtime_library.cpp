#include "common/runtime_library.hpp"

#include <dlfcn.h>

namespace vellora {

Expected<RuntimeLibrary> RuntimeLibrary::open(const char* soname) {
  // Never closed (RTLD_NODELETE): a library that started threads must not be unmapped under them.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return fail(std::string("cannot open ") + soname + ": " + (why ? why : "unknown error"));
  }
  return RuntimeLibrary(soname, handle);
}

void* RuntimeLibrary::symbol(const char* name) {
  void* address = dlsym(handle_, name);
  if (!address) missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
  return address;
}

Expected<void> RuntimeLibrary::complete() const {
  if (missing_.empty()) return {};
  return fail(soname_ + " lacks " + missing_);
}

}  // namespace vellora
