// HTTPS requests for the update package, through libcurl. Only https:// addresses are fetched
// (redirects included) and the server's certificate is always verified: against the system's
// authorities, or against `CaFile` when it is set. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

namespace quillbend::host::update {

struct HttpsOptions {
  // A PEM file of trusted authorities to use instead of the system's; empty for the system's.
  std::string CaFile;
};

// The body of a 200 answer to a GET of `url`, at most `max_size` bytes. Throws
// std::runtime_error naming the address and the cause otherwise.
std::string HttpsGetText(const std::string& url, const HttpsOptions& options, uint64_t max_size);

// Writes the body of a 200 answer to `target`, failing when it grows beyond `max_size` bytes or
// `stop` is requested. Throws std::runtime_error; `target` may then hold a part of the body.
void HttpsDownload(const std::string& url, const std::filesystem::path& target,
                   const HttpsOptions& options, uint64_t max_size, std::stop_token stop);

}  // namespace quillbend::host::update
