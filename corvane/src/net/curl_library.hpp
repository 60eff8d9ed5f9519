#pragma once
// libcurl, loaded with dlopen on the first request instead of linked: a run
// that makes no request (--version, a one-shot command with crash reporting
// off) then never loads it and the thirty libraries behind it (TLS,
// Kerberos, LDAP, SSH), which cost more start-up than the rest of the
// program together.

#include <curl/curl.h>

#include <string>

namespace corvane::net {

// The functions the HTTPS client calls, by the names libcurl gives them
// without the "curl_" prefix.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* curl);
  void (*easy_reset)(CURL* curl);
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  CURLcode (*easy_perform)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// The library, loaded and initialised once for the process; null when it
// can't be loaded, with the loader's reason in `reason` when asked for.
const CurlLibrary* curl_library(std::string* reason = nullptr);

}  // namespace corvane::net
