// HTTPS through WinHTTP: the system's certificate store verifies the server; redirects are
// followed only to https:// addresses. A CaFile is not supported here and fails the request.
#include <windows.h>
#include <winhttp.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "domain/windows/wide.h"
#include "host/update/https_client.h"

namespace quillbend::host::update {
namespace {

// WinHttpSetTimeouts below uses the connect value for name resolution and connecting, and the
// stall value for sending and for each wait on the answer.
constexpr int kConnectMilliseconds = 30000;
constexpr int kStallMilliseconds = 60000;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

[[noreturn]] void Fail(const std::string& url, const std::string& cause) {
  throw std::runtime_error("GET " + url + " failed: " + cause);
}

// GetLastError must still hold the failing call's code, so this is called straight after that
// call.
[[noreturn]] void FailWithError(const std::string& url, const char* what) {
  Fail(url, std::string(what) + " error " + std::to_string(GetLastError()));
}

// Calls `chunk` with each piece of the body of a 200 answer.
template <typename Chunk>
void Get(const std::string& url, const HttpsOptions& options, uint64_t max_size,
         const std::stop_token& stop, Chunk chunk) {
  // Checked before any network work, so such a request never goes out.
  if (!options.CaFile.empty()) Fail(url, "a private certificate authority is not supported");
  const std::wstring wide_url = domain::Wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 make WinHttpCrackUrl point into wide_url instead of copying, so wide_url must
  // outlive the host and path built from them.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) Fail(url, "not an address");
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) Fail(url, "only https:// addresses are fetched");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  Internet session(WinHttpOpen(L"Quillbend", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) FailWithError(url, "WinHttpOpen");
  WinHttpSetTimeouts(session.get(), kConnectMilliseconds, kConnectMilliseconds, kStallMilliseconds,
                     kStallMilliseconds);
  // Redirects never lead from HTTPS to HTTP.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  // nPort is the address's port, or 443 when an https address names none.
  Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) FailWithError(url, "WinHttpConnect");
  // WINHTTP_FLAG_SECURE makes the request TLS, verified against the system store.
  Internet request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_SECURE));
  if (!request) FailWithError(url, "WinHttpOpenRequest");
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    FailWithError(url, "the request");
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  // A failed status query leaves status at 0, which fails here as "HTTP status 0".
  if (status != 200) Fail(url, "HTTP status " + std::to_string(status));
  uint64_t written = 0;
  char buffer[1 << 14];
  for (;;) {
    // Stop is tested once per 16 KiB read, so a read that hangs is ended by the timeout rather
    // than by stop.
    if (stop.stop_requested()) Fail(url, "stopped");
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &read)) {
      FailWithError(url, "reading the answer");
    }
    if (read == 0) return;
    // Checked before the piece is handed on, so nothing past max_size reaches the sink. With
    // max_size 20000, a first 16384-byte read passes and a second gives 32768 and fails.
    if (written + read > max_size) {
      Fail(url, "the answer is larger than " + std::to_string(max_size) + " bytes");
    }
    chunk(buffer, read);
    written += read;
  }
}

}  // namespace

std::string HttpsGetText(const std::string& url, const HttpsOptions& options, uint64_t max_size) {
  std::string text;
  // An empty token is never stopped, so the feed ends only by completion, error or timeout.
  Get(url, options, max_size, std::stop_token{},
      [&text](const char* data, DWORD size) { text.append(data, size); });
  return text;
}

void HttpsDownload(const std::string& url, const std::filesystem::path& target,
                   const HttpsOptions& options, uint64_t max_size, std::stop_token stop) {
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + domain::Narrow(target.wstring()));
  // A write failure thrown here leaves Get through the closers of its handles.
  Get(url, options, max_size, stop, [&](const char* data, DWORD size) {
    if (!file.write(data, size)) {
      throw std::runtime_error("cannot write " + domain::Narrow(target.wstring()));
    }
  });
  // Flushing surfaces buffered write errors before the call reports success.
  file.flush();
  if (!file) throw std::runtime_error("cannot write " + domain::Narrow(target.wstring()));
}

}  // namespace quillbend::host::update
