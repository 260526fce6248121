// SPDX-License-Identifier: Apache-2.0
#include "TlsStream.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <climits>

namespace ravo {
namespace {

// Sends all of data through the stream or reports failure; retry flags are cleared because the
// stream blocks and never asks to be called again.
int StreamWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  auto* stream = static_cast<Stream*>(BIO_get_data(bio));
  if (size <= 0)
    return 0;
  return stream->Send(data, static_cast<std::size_t>(size)) ? size : -1;
}

// The stream's own bounded wait applies to every read of the handshake and of the data.
int StreamRead(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  auto* stream = static_cast<Stream*>(BIO_get_data(bio));
  if (size <= 0)
    return 0;
  // A received 0 marks the end of input, which StreamCtrl reports to the library through
  // BIO_CTRL_EOF.
  const long n = stream->Receive(buffer, static_cast<std::size_t>(size));
  if (n == 0)
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  return n < 0 ? -1 : static_cast<int>(n);
}

// Flush succeeds at once since nothing is buffered here; every other command gets 0, unsupported.
long StreamCtrl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int StreamCreate(BIO* bio) {
  // Marks the BIO ready; its Stream is attached only later, by the TlsStream constructor.
  BIO_set_init(bio, 1);
  return 1;
}

}  // namespace

StreamBioMethod::StreamBioMethod() {
  // A fresh type index per method; if any callback cannot be set the method is freed and get()
  // returns null, which TlsStream and TlsServerContext::Load check.
  method_ = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ravo stream");
  if (method_ != nullptr &&
      (BIO_meth_set_write(method_, StreamWrite) != 1 ||
       BIO_meth_set_read(method_, StreamRead) != 1 || BIO_meth_set_ctrl(method_, StreamCtrl) != 1 ||
       BIO_meth_set_create(method_, StreamCreate) != 1)) {
    BIO_meth_free(method_);
    method_ = nullptr;
  }
}

StreamBioMethod::~StreamBioMethod() {
  BIO_meth_free(method_);
}

TlsStream::TlsStream(SSL_CTX* context, const StreamBioMethod& method, std::unique_ptr<Stream> plain)
    : plain_(std::move(plain)) {
  // On any failure ssl_ stays null and open_ false, so Connect, Accept, Send and Receive all fail.
  if (context == nullptr || method.get() == nullptr || !plain_)
    return;
  ssl_ = SSL_new(context);
  if (ssl_ == nullptr)
    return;
  BIO* bio = BIO_new(method.get());
  if (bio == nullptr) {
    SSL_free(ssl_);
    ssl_ = nullptr;
    return;
  }
  BIO_set_data(bio, plain_.get());
  // The same BIO serves both directions; SSL_set_bio hands it to the SSL object, which frees it in
  // SSL_free.
  SSL_set_bio(ssl_, bio, bio);
}

TlsStream::~TlsStream() {
  if (ssl_ != nullptr) {
    // One closing alert, without waiting for the peer's.
    if (open_)
      SSL_shutdown(ssl_);
    // Runs in the destructor body, before plain_ is destroyed, so the BIO never reaches a
    // destroyed stream.
    SSL_free(ssl_);
  }
  ERR_clear_error();
}

bool TlsStream::Finish(int handshakeResult) {
  // Only a handshake result of 1 opens the stream; every other value leaves it closed.
  open_ = handshakeResult == 1;
  // The library keeps its reasons in a per-thread queue; none of them is for anyone else.
  ERR_clear_error();
  return open_;
}

bool TlsStream::Connect() {
  return ssl_ != nullptr && Finish(SSL_connect(ssl_));
}

bool TlsStream::Accept() {
  return ssl_ != nullptr && Finish(SSL_accept(ssl_));
}

bool TlsStream::Send(const void* data, std::size_t size) {
  if (!open_)
    return false;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    std::size_t written = 0;
    // A failed write closes the stream, so later calls fail and the destructor sends no closing
    // alert.
    if (SSL_write_ex(ssl_, p, size, &written) != 1) {
      open_ = false;
      ERR_clear_error();
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

long TlsStream::Receive(void* buffer, std::size_t size) {
  if (!open_)
    return -1;
  // Reads at most INT_MAX bytes per call; a larger buffer is only partly filled.
  if (size > INT_MAX)
    size = INT_MAX;
  std::size_t got = 0;
  if (SSL_read_ex(ssl_, buffer, size, &got) == 1)
    return static_cast<long>(got);
  // The 0 passed matches SSL_read_ex's failing return value; only the peer's closing alert,
  // SSL_ERROR_ZERO_RETURN, counts as the end of data and gives 0.
  const int error = SSL_get_error(ssl_, 0);
  ERR_clear_error();
  if (error == SSL_ERROR_ZERO_RETURN)
    return 0;
  open_ = false;
  return -1;
}

bool SetCommonTlsRules(SSL_CTX* context) {
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  return SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
}

}  // namespace ravo
