// SPDX-License-Identifier: Apache-2.0
#include "TlsClient.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

namespace ravo::http::testing {
namespace {

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

// With an empty PEM nothing is verified, which ClientHelloBytes relies on; with a CA,
// SSL_VERIFY_PEER makes the handshake fail unless the server's chain leads to it.
std::unique_ptr<SSL_CTX, CtxFree> ClientContext(const std::string& caPem) {
  std::unique_ptr<SSL_CTX, CtxFree> context(SSL_CTX_new(TLS_client_method()));
  if (!context)
    throw std::runtime_error("SSL_CTX_new");
  if (!caPem.empty()) {
    BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (ca == nullptr)
      throw std::runtime_error("test CA PEM");
    X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), ca);
    // The store keeps its own reference to the certificate, so freeing it here leaves the store's
    // copy in place.
    X509_free(ca);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  }
  return context;
}

// For example, 2500ms becomes 2s and 500000us.
void SetReceiveTimeout(int fd, milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<long>(timeout.count() / 1000);
  value.tv_usec = static_cast<long>(timeout.count() % 1000 * 1000);
  // A zero SO_RCVTIMEO means blocking forever, so a zero timeout becomes 1ms.
  if (value.tv_sec == 0 && value.tv_usec == 0)
    value.tv_usec = 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

}  // namespace

// Members are destroyed in reverse order, so the SSL object goes before the context, and both
// before the transport closes the socket.
struct TlsClient::Impl {
  std::unique_ptr<RawClient> transport;
  std::unique_ptr<SSL_CTX, CtxFree> context;
  std::unique_ptr<SSL, SslFree> ssl;
};

TlsClient::TlsClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TlsClient::~TlsClient() = default;

std::unique_ptr<TlsClient> TlsClient::Handshake(std::unique_ptr<RawClient> transport,
                                                const std::string& caPem, milliseconds timeout) {
  if (!transport)
    return nullptr;
  // OpenSSL writes with write(2): a server that has closed must fail the test, not kill it.
  ::signal(SIGPIPE, SIG_IGN);
  auto impl = std::make_unique<Impl>();
  impl->context = ClientContext(caPem);
  impl->ssl.reset(SSL_new(impl->context.get()));
  SSL* ssl = impl->ssl.get();
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
  SSL_set_fd(ssl, transport->fd());
  // SSL_connect blocks on this socket, so the receive timeout is what bounds the handshake by
  // `timeout`.
  SetReceiveTimeout(transport->fd(), timeout);
  const bool connected = SSL_connect(ssl) == 1;
  // Errors are cleared so a failed handshake leaves nothing that a later SSL_get_error on this
  // thread would misread.
  ERR_clear_error();
  if (!connected)
    return nullptr;
  // On failure the transport is still owned here and is destroyed, closing the socket.
  impl->transport = std::move(transport);
  return std::unique_ptr<TlsClient>(new TlsClient(std::move(impl)));
}

bool TlsClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = SSL_write(impl_->ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long TlsClient::ReadSome(char* into, std::size_t size, milliseconds timeout) {
  SSL* ssl = impl_->ssl.get();
  // Decrypted bytes already inside OpenSSL would never wake poll on the socket, so poll only when
  // there are none.
  if (SSL_pending(ssl) == 0) {
    pollfd poller{impl_->transport->fd(), POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(timeout.count())) == 0)
      return -1;
  }
  // A record arriving in pieces must not hang the test past its bounds.
  SetReceiveTimeout(impl_->transport->fd(), std::max(timeout, milliseconds(100)));
  const int n = SSL_read(ssl, into, static_cast<int>(size));
  if (n <= 0) {
    const int error = SSL_get_error(ssl, n);
    ERR_clear_error();
    // A read cut off by the receive timeout shows as WANT_READ and is treated like a timeout;
    // everything else counts as end or error.
    return error == SSL_ERROR_WANT_READ ? -1 : 0;
  }
  return n;
}

// Memory BIOs stand in for the socket: the handshake writes its ClientHello to `out`, then stops
// because `in` holds no reply.
std::string ClientHelloBytes() {
  auto context = ClientContext("");
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  // Both BIOs now belong to the SSL object and are freed with it, so `data` must be copied before
  // it goes.
  SSL_set_bio(ssl.get(), in, out);
  SSL_set_connect_state(ssl.get());
  SSL_do_handshake(ssl.get());
  ERR_clear_error();
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace ravo::http::testing
