// SPDX-License-Identifier: Apache-2.0
#include "TlsLoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "TestCertificates.h"
#include "platform/Linux.h"

namespace ravo::testing {
namespace {

// Poll timeout: the longest Run goes without looking at stopping_, which bounds how long the
// destructor waits between connections.
constexpr int kPollMillis = 20;
// The wait given both to the accepted TCP streams and to the sockets ForwardTo opens.
constexpr int kWaitMillis = 5000;

// Passes everything through to a stream it does not own and keeps a copy of what arrived.
class RecordingStream : public Stream {
 public:
  // Holds references only: the inner stream and the string must outlive it, as tcp and record do
  // in Serve. Placed under TLS, it records the ciphertext as it arrived.
  RecordingStream(Stream& inner, std::string& raw) : inner_(inner), raw_(raw) {}
  bool Send(const void* data, std::size_t size) override { return inner_.Send(data, size); }
  long Receive(void* buffer, std::size_t size) override {
    const long n = inner_.Receive(buffer, size);
    if (n > 0)
      raw_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return n;
  }

 private:
  Stream& inner_;
  std::string& raw_;
};

// Reads one byte at a time so nothing past the blank line is taken from the stream; stops at
// "\r\n\r\n" or "\n\n", or on end or error, returning what it has.
std::string ReadHead(Stream& stream) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
    char c = 0;
    if (stream.Receive(&c, 1) <= 0)
      break;
    head += c;
  }
  return head;
}

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(std::shared_ptr<const TlsServerContext> context, Reply reply)
    : context_(std::move(context)), reply_(std::move(reply)) {
  // sin_port stays zero from the value-initialised sa, so bind lets the system pick a port, which
  // getsockname then reads back.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      ::listen(listenFd_, 8) != 0) {
    if (listenFd_ >= 0)
      ::close(listenFd_);
    throw std::runtime_error("TLS test server: listen");
  }
  port_ = ntohs(sa.sin_port);
  // The thread starts last, once listenFd_ and port_ are set, since Run uses the socket at once.
  thread_ = std::thread([this] { Run(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
  // Run checks stopping_ after each poll, so join returns once any connection in progress is
  // served; the socket is closed only after join, so Run never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listenFd_);
}

std::string TlsLoopbackServer::Url(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_) + "/RAVO/KeyExchangeServletV2";
}

std::vector<TlsConnectionRecord> TlsLoopbackServer::Records(std::size_t count) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits for at least `count` records or five seconds, whichever comes first, and returns a copy
  // either way.
  recorded_.wait_for(lock, std::chrono::seconds(5), [&] { return records_.size() >= count; });
  return records_;
}

// Serve copies the context under this mutex when a connection starts, so a change only affects
// connections accepted afterwards.
void TlsLoopbackServer::SetContext(std::shared_ptr<const TlsServerContext> context) {
  const std::lock_guard<std::mutex> lock(mutex_);
  context_ = std::move(context);
}

void TlsLoopbackServer::Run() {
  while (!stopping_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    // A timeout or a poll error both loop back to check stopping_; connections are served one at a
    // time on this thread.
    if (::poll(&p, 1, kPollMillis) <= 0)
      continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
      Serve(fd);
  }
}

void TlsLoopbackServer::Serve(int fd) {
  // The copy keeps the context alive for the whole connection even if SetContext replaces it
  // meanwhile.
  std::shared_ptr<const TlsServerContext> context;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    context = context_;
  }
  TlsConnectionRecord record;
  const std::unique_ptr<Stream> tcp = MakeTcpStream(fd, kWaitMillis);
  {
    // The TLS stream lives only in this block, so it is gone before the record is stored and
    // Records never reports a connection still being answered.
    std::unique_ptr<Stream> tls =
        context->Accept(std::make_unique<RecordingStream>(*tcp, record.raw));
    record.handshake = tls != nullptr;
    if (tls) {
      record.request = ReadHead(*tls);
      const std::string reply = reply_(record.request);
      tls->Send(reply.data(), reply.size());
    }
  }
  // After a failed handshake, the rest of what the client sends is drained until it closes or the
  // read fails, appended after the bytes RecordingStream already captured.
  if (!record.handshake) {
    char buffer[512];
    long n = 0;
    while ((n = tcp->Receive(buffer, sizeof buffer)) > 0)
      record.raw.append(buffer, static_cast<std::size_t>(n));
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
  }
  // Notified after the lock is released; Records rechecks the count under the lock.
  recorded_.notify_all();
}

TlsLoopbackServer::Reply ForwardTo(std::uint16_t port) {
  // Each request opens a new plain connection, sends only the head and reads until the server
  // closes; a failed connect or send gives an empty reply.
  return [port](const std::string& head) {
    auto sockets = MakePosixSockets(kWaitMillis);
    int error = 0;
    auto stream = sockets->Connect(INADDR_LOOPBACK, port, &error);
    std::string reply;
    if (!stream || !stream->Send(head.data(), head.size()))
      return reply;
    char buffer[4096];
    long n = 0;
    while ((n = stream->Receive(buffer, sizeof buffer)) > 0)
      reply.append(buffer, static_cast<std::size_t>(n));
    return reply;
  };
}

std::shared_ptr<const TlsServerContext> ServerContext(const std::string& dir,
                                                      const std::string& certPem,
                                                      const std::string& keyPem) {
  // Fixed names, so a second call with the same dir overwrites the first pair of files; only the
  // key is kept private at 0600.
  const std::string cert = dir + "/server-cert.pem", key = dir + "/server-key.pem";
  WriteTestFile(cert, certPem, 0644);
  WriteTestFile(key, keyPem, 0600);
  std::string error;
  auto files = MakeLinuxFileSystem();
  std::shared_ptr<const TlsServerContext> context =
      TlsServerContext::Load(*files, cert, key, error);
  // Load's error text is carried into the exception, so a bad certificate stops the test at setup.
  if (!context)
    throw std::runtime_error("TLS test server: " + error);
  return context;
}

}  // namespace ravo::testing
