#include "net/curl_library.hpp"

#include <dlfcn.h>

namespace corvane::net {
namespace {

struct Loaded {
  CurlLibrary library{};
  bool ok = false;
  std::string reason;
};

template <class Function>
bool bind(void* handle, const char* name, Function& function, std::string& reason) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    reason = std::string("libcurl has no ") + name;
    return false;
  }
  function = reinterpret_cast<Function>(symbol);
  return true;
}

Loaded load() {
  Loaded loaded;
  // The soname the program was built against: the same ABI as the header.
  void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    loaded.reason = std::string("couldn't load libcurl: ") + (reason ? reason : "unknown error");
    return loaded;
  }
  CurlLibrary& c = loaded.library;
  std::string& why = loaded.reason;
  loaded.ok = bind(handle, "curl_global_init", c.global_init, why) && bind(handle, "curl_easy_init", c.easy_init, why) &&
              bind(handle, "curl_easy_cleanup", c.easy_cleanup, why) &&
              bind(handle, "curl_easy_reset", c.easy_reset, why) &&
              bind(handle, "curl_easy_setopt", c.easy_setopt, why) &&
              bind(handle, "curl_easy_getinfo", c.easy_getinfo, why) &&
              bind(handle, "curl_easy_perform", c.easy_perform, why) &&
              bind(handle, "curl_easy_strerror", c.easy_strerror, why) &&
              bind(handle, "curl_slist_append", c.slist_append, why) &&
              bind(handle, "curl_slist_free_all", c.slist_free_all, why);
  // Once per process, before any handle; not thread-safe in itself, so it
  // runs inside the once-only initialisation of `loaded` below.
  if (loaded.ok) c.global_init(CURL_GLOBAL_DEFAULT);
  return loaded;
}

}  // namespace

const CurlLibrary* curl_library(std::string* reason) {
  static const Loaded loaded = load();  // never unloaded
  if (!loaded.ok && reason != nullptr) *reason = loaded.reason;
  return loaded.ok ? &loaded.library : nullptr;
}

}  // namespace corvane::net
