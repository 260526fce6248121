// SPDX-License-Identifier: Apache-2.0
#pragma once

// The part of TLS both sides share: an SSL connection whose records travel over one of our
// streams. Private to crypto/ (it names the library's types).
#include <openssl/ssl.h>

#include <memory>

#include "platform/Net.h"

namespace ravo {

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// A BIO method that reads and writes a Stream; one per context, freed with it.
class StreamBioMethod {
 public:
  StreamBioMethod();
  ~StreamBioMethod();
  StreamBioMethod(const StreamBioMethod&) = delete;
  StreamBioMethod& operator=(const StreamBioMethod&) = delete;
  const BIO_METHOD* get() const { return method_; }

 private:
  BIO_METHOD* method_ = nullptr;
};

// TLS over `plain`. Usable only after Connect or Accept succeeded; a stream whose handshake ran
// sends the closing alert when destroyed, so the peer can tell the end of the data from a cut.
class TlsStream : public Stream {
 public:
  TlsStream(SSL_CTX* context, const StreamBioMethod& method, std::unique_ptr<Stream> plain);
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Null when the SSL object or its BIO could not be made.
  SSL* ssl() { return ssl_; }
  bool Connect();
  bool Accept();

  bool Send(const void* data, std::size_t size) override;
  // A peer that ends without the closing alert may have been cut off: that is an error, not the
  // end of the data.
  long Receive(void* buffer, std::size_t size) override;

 private:
  bool Finish(int handshakeResult);

  std::unique_ptr<Stream> plain_;  // the BIO reads and writes it; it outlives the SSL object
  SSL* ssl_ = nullptr;
  bool open_ = false;
};

// What both sides hold to: TLS 1.2 or later, and no renegotiation (nothing here needs it, and a
// peer could use it to make the other side work).
bool SetCommonTlsRules(SSL_CTX* context);

}  // namespace ravo
