#include <dlfcn.h>

#include "platform/shared_library.h"

namespace {

std::string loader_error(const char* otherwise) {
  const char* reason = ::dlerror();
  return reason != nullptr ? reason : otherwise;
}

}  // namespace

void* open_shared_library(const char* name, std::string* error) {
  // Bound at once and kept to itself: a symbol it lacks shows here, not
  // halfway through a picture, and its names never stand in for the
  // program's.
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) *error = loader_error("cannot be opened");
  return library;
}

void* shared_library_symbol(void* library, const char* symbol, std::string* error) {
  ::dlerror();
  void* address = ::dlsym(library, symbol);
  if (address == nullptr) *error = loader_error("not found");
  return address;
}
