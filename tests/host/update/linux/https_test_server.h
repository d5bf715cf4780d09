// A small HTTPS server on 127.0.0.1 for the update tests, and the certificates it uses: a test
// authority made by the openssl tool, a server certificate it signed for 127.0.0.1, and a
// self-signed one that nothing trusts. The server answers GET requests for the paths it was
// given, one connection at a time, and records every request path; and a port where nothing
// listens.
#pragma once

#include <openssl/ssl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillbend::fakes {

struct TestCertificates {
  std::filesystem::path CaFile;
  std::filesystem::path ServerCert, ServerKey;
  std::filesystem::path UntrustedCert, UntrustedKey;

  // Made once per test process in a temporary folder.
  static const TestCertificates& Get();
};

class HttpsTestServer {
 public:
  // Serves with the authority-signed certificate, or with the untrusted one.
  explicit HttpsTestServer(bool trusted = true);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string BaseUrl() const;
  // Answers GET `path` with 200 and `body`; other paths get 404.
  void Serve(const std::string& path, std::string body);
  std::vector<std::string> Requests() const;
  // Called with each request's path before it is answered.
  void OnRequest(std::function<void(const std::string&)> hook);

 private:
  void Run();
  void Handle(int fd);

  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::vector<std::string> requests_;
  std::function<void(const std::string&)> on_request_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens for as long as the object lives: it is bound, so no
// other server can take it, but never listened on, so a connection to it is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  // "https://127.0.0.1:<port>"
  std::string BaseUrl() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quillbend::fakes
