/*
 * Performs the HTTPS requests over libcurl's easy interface. Both public calls fill a Sink and
 * hand it to Get, which configures one handle and runs the transfer. Get turns a size overrun, a
 * libcurl error or a non-200 status into std::runtime_error. The write callback enforces the size
 * limit and stores the bytes, and the progress callback aborts when stop is requested.
 */
#include "host/update/https_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quillbend::host::update {
namespace {

// A stalled transfer (below one byte a second for this long) is given up.
constexpr long kStallSeconds = 60;
// Bounds the connection phase only; the stall rule governs the transfer after that.
constexpr long kConnectSeconds = 30;

// libcurl's global initialisation is not thread-safe, so it runs exactly once across all calling
// threads.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each caller sets one of text or file; Write uses text when it is set.
struct Sink {
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  uint64_t written = 0;
  uint64_t max_size = 0;
  bool too_large = false;
  std::stop_token stop;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  // Returning fewer bytes than given makes libcurl abort with a write error. Example: with
  // max_size 100 and 90 already written, a 20-byte piece gives 110, aborts and keeps the 90.
  if (sink->written + bytes > sink->max_size) {
    sink->too_large = true;
    return 0;
  }
  if (sink->text) {
    sink->text->append(data, bytes);
  } else if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
    return 0;
  }
  sink->written += bytes;
  return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return aborts the transfer; the token of HttpsGetText is never stopped.
  return static_cast<Sink*>(user)->stop.stop_requested() ? 1 : 0;
}

void Get(const std::string& url, const HttpsOptions& options, Sink& sink) {
  InitCurlOnce();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("GET " + url + " failed: libcurl could not start");
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.CaFile.c_str());
  // Without signals, timeouts work on threads other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);

  CURLcode code = curl_easy_perform(c);
  // Tested first, because the aborted write otherwise surfaces only as a generic write error.
  if (sink.too_large) {
    throw std::runtime_error("GET " + url + " failed: the answer is larger than " +
                             std::to_string(sink.max_size) + " bytes");
  }
  if (code != CURLE_OK) {
    std::string cause = error[0] ? error : curl_easy_strerror(code);
    throw std::runtime_error("GET " + url + " failed: " + cause);
  }
  // The status is read only after the body, so an error page's body also counts against max_size
  // and lands in the sink before this throws.
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    throw std::runtime_error("GET " + url + " failed: HTTP status " + std::to_string(status));
  }
}

}  // namespace

std::string HttpsGetText(const std::string& url, const HttpsOptions& options, uint64_t max_size) {
  std::string text;
  Sink sink;
  sink.text = &text;
  sink.max_size = max_size;
  Get(url, options, sink);
  return text;
}

void HttpsDownload(const std::string& url, const std::filesystem::path& target,
                   const HttpsOptions& options, uint64_t max_size, std::stop_token stop) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(target.c_str(), "wb"),
                                                          &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + target.string());
  Sink sink;
  sink.file = file.get();
  sink.max_size = max_size;
  sink.stop = std::move(stop);
  Get(url, options, sink);
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + target.string());
}

}  // namespace quillbend::host::update
