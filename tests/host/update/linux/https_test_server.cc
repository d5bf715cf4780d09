#include "host/update/linux/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quillbend::fakes {

namespace fs = std::filesystem;

namespace {

void RunTool(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

TestCertificates Make() {
  std::string pattern = (fs::temp_directory_path() / "quillbend-pki-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + pattern);
  fs::path dir = pattern;
  TestCertificates c;
  c.CaFile = dir / "ca.pem";
  c.ServerCert = dir / "server.pem";
  c.ServerKey = dir / "server.key";
  c.UntrustedCert = dir / "untrusted.pem";
  c.UntrustedKey = dir / "untrusted.key";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  RunTool("openssl req -x509" + ec + " -keyout " + Quote(dir / "ca.key") + " -out " +
          Quote(c.CaFile) + " -days 2 -subj '/CN=Quillbend Test Authority'");
  RunTool("openssl req" + ec + " -keyout " + Quote(c.ServerKey) + " -out " +
          Quote(dir / "server.csr") + " -subj '/CN=127.0.0.1'");
  {
    std::ofstream ext(dir / "server.ext");
    ext << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
           "extendedKeyUsage=serverAuth\n";
  }
  RunTool("openssl x509 -req -in " + Quote(dir / "server.csr") + " -CA " + Quote(c.CaFile) +
          " -CAkey " + Quote(dir / "ca.key") + " -CAcreateserial -out " + Quote(c.ServerCert) +
          " -days 2 -extfile " + Quote(dir / "server.ext"));
  RunTool("openssl req -x509" + ec + " -keyout " + Quote(c.UntrustedKey) + " -out " +
          Quote(c.UntrustedCert) + " -days 2 -subj '/CN=127.0.0.1'" +
          " -addext 'subjectAltName=IP:127.0.0.1'");
  return c;
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
  // The folder goes when the test process ends.
  struct Owner {
    TestCertificates certificates = Make();
    ~Owner() {
      std::error_code ignored;
      fs::remove_all(certificates.CaFile.parent_path(), ignored);
    }
  };
  static const Owner owner;
  return owner.certificates;
}

HttpsTestServer::HttpsTestServer(bool trusted) {
  const TestCertificates& c = TestCertificates::Get();
  context_ = SSL_CTX_new(TLS_server_method());
  const fs::path& cert = trusted ? c.ServerCert : c.UntrustedCert;
  const fs::path& key = trusted ? c.ServerKey : c.UntrustedKey;
  if (!context_ || SSL_CTX_use_certificate_chain_file(context_, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("cannot set up the test server's TLS");
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

HttpsTestServer::~HttpsTestServer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(context_);
}

std::string HttpsTestServer::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

void HttpsTestServer::Serve(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  bodies_[path] = std::move(body);
}

std::vector<std::string> HttpsTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsTestServer::OnRequest(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  on_request_ = std::move(hook);
}

ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(fd_); }

std::string ClosedPort::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsTestServer::Run() {
  while (true) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Handle(fd);
    ::close(fd);
  }
}

void HttpsTestServer::Handle(int fd) {
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      int got = SSL_read(ssl, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    std::string path;
    if (request.rfind("GET ", 0) == 0) {
      size_t end = request.find(' ', 4);
      path = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
    }
    std::function<void(const std::string&)> hook;
    std::string response;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(path);
      hook = on_request_;
      auto it = bodies_.find(path);
      if (it == bodies_.end()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else {
        response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                   "\r\nConnection: close\r\n\r\n" + it->second;
      }
    }
    if (hook) hook(path);
    size_t sent = 0;
    while (sent < response.size()) {
      int wrote = SSL_write(ssl, response.data() + sent, static_cast<int>(response.size() - sent));
      if (wrote <= 0) break;
      sent += static_cast<size_t>(wrote);
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace quillbend::fakes
