// SPDX-License-Identifier: Apache-2.0
#include "Session.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <optional>
#include <string>

#include "Reply.h"
#include "Request.h"
#include "server/ForwardedFor.h"
#include "server/HttpDate.h"
#include "server/ProxyHeader.h"

namespace ravo::http::detail {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;
using boost::system::error_code;
using Tcp = net::ip::tcp;

// How long a connection that is being turned away may take to hear why and go.
constexpr std::chrono::milliseconds kGoodbyeTime{1000};
// What a closing connection reads and drops so that its reply is not lost to a reset.
constexpr std::size_t kDrainBytes = 64 * 1024;

// One connection's life. Every pending operation's handler captures shared_from_this, so the
// session lives until its last operation completes after Close or a failure.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Tcp::socket socket, std::shared_ptr<const PortContext> port)
      : port_(std::move(port)),
        front_(*port_->front),
        timer_(socket.get_executor()),
        tcp_(std::move(socket)),
        buffer_(front_.limits.maxHeaderBytes + front_.limits.maxBodyBytes + 16 * 1024) {}

  void Start() {
    error_code ec;
    // A connection whose remote end cannot be read is closed before admission and never counted.
    const auto endpoint = Socket().remote_endpoint(ec);
    if (ec)
      return Close();
    const auto address = endpoint.address();
    const auto peer = address.is_v4()
                          ? ClientAddress::FromBytes(address.to_v4().to_bytes().data(), 4)
                          : ClientAddress::FromBytes(address.to_v6().to_bytes().data(), 16);
    if (!peer)
      return Close();
    peer_ = *peer;
    trustedPeer_ = IsTrusted(front_.trustedProxies, peer_);

    ConnectionLimits::Refusal why{};
    // A trusted proxy is admitted through AdmitProxied, and its real client is checked later from
    // the PROXY header. Any other peer is admitted under its own address.
    ticket_ =
        trustedPeer_ ? front_.admission.AdmitProxied(&why) : front_.admission.Admit(peer_, &why);
    if (!ticket_)
      return Refuse(peer_, ConnectionLimits::Describe(why));

    // One deadline from here to the end of the first request, whatever comes before it.
    SetDeadline(front_.limits.requestTimeout, Phase::kRequest);
    // The PROXY header is read before TLS because a proxy sends it as plain bytes ahead of the
    // handshake.
    ReadProxyHeader();
  }

 private:
  enum class Phase { kNone, kRequest, kIdle, kClosing };

  bool Tls() const { return port_->tls != nullptr; }

  // Once tls_ exists, tcp_ has been moved into it, so the socket must be reached through the TLS
  // stream's lowest layer.
  Tcp::socket& Socket() { return tls_ ? beast::get_lowest_layer(*tls_).socket() : tcp_.socket(); }

  // Runs `operation` on the stream the requests travel on: the TCP stream, or TLS over it.
  template <class Operation>
  void OnStream(Operation&& operation) {
    if (tls_)
      operation(*tls_);
    else
      operation(tcp_);
  }

  // ---- deadlines
  //
  // A timer of the connection's own rather than tcp_stream's expiry: that one closes the socket
  // when it passes, which leaves no way to answer 408. This one is set once per phase and is
  // never moved by bytes arriving.

  void SetDeadline(std::chrono::milliseconds after, Phase phase) {
    phase_ = phase;
    // Each set or clear bumps the generation. A wait that completes for an older generation,
    // because it was re-armed or cancelled, does nothing.
    const unsigned generation = ++deadlineGeneration_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation](error_code ec) {
      if (!ec && generation == self->deadlineGeneration_)
        self->OnDeadline();
    });
  }

  void ClearDeadline() {
    ++deadlineGeneration_;
    phase_ = Phase::kNone;
    timer_.cancel();
  }

  // Remembered for the handlers that run next: each read path and the handshake checks it in case
  // its operation completed before the cancel reached it.
  void OnDeadline() {
    timedOut_ = true;
    error_code ignored;
    // A request cut short still gets its 408: only the reads are cancelled, and the handler
    // that sees them fail answers. Otherwise there is nothing left to say.
    if (phase_ == Phase::kRequest)
      Socket().cancel(ignored);
    else
      Close();
  }

  // ---- admission and the PROXY header

  void Refuse(const ClientAddress& client, std::string_view why) {
    front_.Refused(client.Text(), why);
    // Releasing the ticket before the reply frees the admission slot while the goodbye still runs.
    ticket_.reset();
    // Never plaintext on an https port: the client would take it for a broken handshake anyway.
    if (Tls())
      return Close();
    // Answers as HTTP/1.1 since no request has been read yet, and allows only kGoodbyeTime for the
    // write.
    SendClosingReply(503, 11, kGoodbyeTime);
  }

  void ReadProxyHeader() {
    if (timedOut_)
      return Close();
    const ProxyHeader header = ParseProxyHeader(BufferText());
    switch (header.status) {
      case ProxyHeader::Status::kNeedMore:
        // Reads straight from TCP even on an https port. Bytes past the header stay in buffer_ for
        // the handshake or the HTTP parser.
        tcp_.async_read_some(buffer_.prepare(kMaxProxyV2Bytes),
                             [self = shared_from_this()](error_code ec, std::size_t n) {
                               if (ec)
                                 return self->Close();
                               self->buffer_.commit(n);
                               self->ReadProxyHeader();
                             });
        return;
      case ProxyHeader::Status::kNotProxy:
        return StartTransport();
      case ProxyHeader::Status::kMalformed:
        return trustedPeer_ ? BadProxyHeader() : UntrustedProxyHeader();
      case ProxyHeader::Status::kParsed:
        break;
    }
    // A well-formed header from an untrusted peer is refused too, since any client could otherwise
    // name its own source address.
    if (!trustedPeer_)
      return UntrustedProxyHeader();
    buffer_.consume(header.consumed);
    if (header.source) {
      ConnectionLimits::Refusal why{};
      // The proxied client is checked against the admission limits through the proxy's ticket. A
      // refusal reports the proxied client, not the proxy.
      if (!front_.admission.AttachClient(*ticket_, *header.source, &why))
        return Refuse(*header.source, ConnectionLimits::Describe(why));
      proxiedClient_ = header.source;
    }
    StartTransport();
  }

  void UntrustedProxyHeader() {
    front_.Refused(peer_.Text(), "PROXY header from a peer that is not a trusted proxy");
    BadProxyHeader();
  }

  void BadProxyHeader() {
    ticket_.reset();
    if (Tls())
      return Close();
    SendClosingReply(400, 11, kGoodbyeTime);
  }

  // ---- TLS

  void StartTransport() {
    if (!Tls())
      return StartRequest(true);
    // The TLS stream takes over the TCP stream. buffer_.data() hands it bytes already read past
    // the PROXY header, and `used` says how many it took.
    tls_.emplace(std::move(tcp_), port_->tls->Context());
    tls_->async_handshake(net::ssl::stream_base::server, buffer_.data(),
                          [self = shared_from_this()](error_code ec, std::size_t used) {
                            // No 408 is possible before the handshake completes, so a timeout here
                            // just closes.
                            if (ec || self->timedOut_)
                              return self->Close();
                            self->buffer_.consume(used);
                            self->handshakeDone_ = true;
                            self->StartRequest(true);
                          });
  }

  // ---- requests

  void StartRequest(bool first) {
    // A fresh parser for every request, since a Beast parser serves one message.
    parser_.emplace();
    // The header limit is clamped because the parser takes a 32-bit value.
    parser_->header_limit(static_cast<std::uint32_t>(
        std::min<std::size_t>(front_.limits.maxHeaderBytes, UINT32_MAX)));
    parser_->body_limit(front_.limits.maxBodyBytes);
    // The first request keeps the deadline set in Start. A pipelined request already in the buffer
    // gets a fresh request deadline at once, with no idle phase.
    if (first || buffer_.size() > 0) {
      if (!first)
        SetDeadline(front_.limits.requestTimeout, Phase::kRequest);
      return ReadHeader();
    }
    // Between requests: the next one must begin within the idle time, and its deadline runs
    // from its first byte.
    SetDeadline(front_.limits.idleTimeout, Phase::kIdle);
    // The first bytes of the next request switch from the idle deadline to the request deadline.
    OnStream([this](auto& stream) {
      stream.async_read_some(
          buffer_.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec || self->timedOut_)
              return self->Close();
            self->buffer_.commit(n);
            self->SetDeadline(self->front_.limits.requestTimeout, Phase::kRequest);
            self->ReadHeader();
          });
    });
  }

  void ReadHeader() {
    // Catches a deadline that passed between two steps, so its 408 is still sent.
    if (timedOut_)
      return OnReadError(net::error::operation_aborted);
    OnStream([this](auto& stream) {
      beasthttp::async_read_header(stream, buffer_, *parser_,
                                   [self = shared_from_this()](error_code ec, std::size_t) {
                                     if (ec)
                                       return self->OnReadError(ec);
                                     self->OnHeader();
                                   });
    });
  }

  void OnHeader() {
    const auto& request = parser_->get();
    // Beast encodes the version as 10 × major + minor. Only 1.0 and 1.1 are served, and the 505
    // itself speaks HTTP/1.1.
    if (request.version() != 10 && request.version() != 11)
      return SendClosingReply(505, 11, front_.limits.writeTimeout);
    const std::size_t hosts = request.count(beasthttp::field::host);
    // More than one Host is always refused. None is allowed only for HTTP/1.0.
    if (hosts > 1 || (hosts == 0 && request.version() == 11))
      return SendClosingReply(400, request.version(), front_.limits.writeTimeout);
    if (parser_->is_done())
      return Dispatch();
    const bool expectContinue = request.version() == 11 &&
                                beast::iequals(request[beasthttp::field::expect], "100-continue");
    if (!expectContinue)
      return ReadBody();
    // The parser has already refused a Content-Length over the limit, so 100 means the body is
    // welcome.
    interim_ = ContinueReply(Date());
    // interim_ is a member so the buffer outlives the asynchronous write.
    OnStream([this](auto& stream) {
      net::async_write(stream, net::buffer(interim_),
                       [self = shared_from_this()](error_code ec, std::size_t) {
                         if (ec)
                           return self->Close();
                         self->ReadBody();
                       });
    });
  }

  void ReadBody() {
    if (timedOut_)
      return OnReadError(net::error::operation_aborted);
    OnStream([this](auto& stream) {
      beasthttp::async_read(stream, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec)
                                return self->OnReadError(ec);
                              self->Dispatch();
                            });
    });
  }

  void OnReadError(const error_code& ec) {
    // Until the head is parsed the version is unknown, so the reply uses 1.1. Any parsed version
    // other than 1.0 is also answered as 1.1.
    const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    const unsigned replyVersion = version == 10 ? 10 : 11;
    if (timedOut_) {
      // A timed-out connection that sent nothing closes silently. One that sent bytes gets a 408
      // whose write time is capped at kGoodbyeTime.
      const bool started = buffer_.size() > 0 || (parser_ && parser_->got_some());
      if (started)
        return SendClosingReply(408, replyVersion,
                                std::min(front_.limits.writeTimeout, kGoodbyeTime));
      return Close();
    }
    const int status = RefusalStatus(ec, parser_ && parser_->is_header_done(), BufferText());
    if (status != 0)
      return SendClosingReply(status, status == 505 ? 11 : replyVersion,
                              front_.limits.writeTimeout);
    Close();
  }

  // The client's address comes from the PROXY header first. Otherwise, for a trusted peer, from
  // X-Forwarded-For, and otherwise from the peer itself.
  HttpRequest MakeRequest() {
    ClientAddress client = peer_;
    if (proxiedClient_)
      client = *proxiedClient_;
    else if (trustedPeer_)
      client = ResolveForwardedFor(ForwardedValues(parser_->get()), front_.trustedProxies, peer_);
    return ToHandlerRequest(parser_->get(), client, Tls());
  }

  void Dispatch() {
    // No deadline runs while the handler works. The write deadline starts in SendReply.
    ClearDeadline();
    ++served_;
    const auto& message = parser_->get();
    version_ = message.version();
    head_ = message.method() == beasthttp::verb::head;
    // The connection closes after maxRequestsPerConnection replies: with a limit of 100, the 100th
    // reply carries Connection: close.
    keepAlive_ = message.keep_alive() && served_ < front_.limits.maxRequestsPerConnection;
    // The request is built here, on the connection's executor, before the handler runs on the
    // handler pool. A handler exception becomes a 500, and the reply is posted back to the
    // executor the socket was created with.
    net::post(port_->handlers, [self = shared_from_this(), request = MakeRequest()] {
      HttpResponse response;
      try {
        response = self->port_->handler(request);
      } catch (...) {
        response = HttpResponse{500, "text/plain; charset=utf-8", "internal error\n", {}};
      }
      net::post(self->timer_.get_executor(),
                [self, response = std::move(response)] { self->SendReply(response); });
    });
  }

  void SendReply(const HttpResponse& response) {
    reply_ = BuildReply(response, version_, keepAlive_, head_, Date());
    // The kClosing phase makes a slow write close the connection rather than answer 408.
    SetDeadline(front_.limits.writeTimeout, Phase::kClosing);
    OnStream([this](auto& stream) {
      beasthttp::async_write(stream, reply_,
                             [self = shared_from_this()](error_code ec, std::size_t) {
                               if (ec)
                                 return self->Close();
                               if (!self->keepAlive_)
                                 return self->Goodbye();
                               self->StartRequest(false);
                             });
    });
  }

  // ---- endings

  void SendClosingReply(int status, unsigned version, std::chrono::milliseconds writeTime) {
    reply_ = BuildClosingReply(status, version, Date());
    SetDeadline(writeTime, Phase::kClosing);
    const auto written = [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec)
        return self->Close();
      self->Goodbye();
    };
    // A 408 inside TLS is only possible once the handshake is through.
    if (tls_ && handshakeDone_)
      beasthttp::async_write(*tls_, reply_, written);
    else if (!tls_)
      beasthttp::async_write(tcp_, reply_, written);
    else
      Close();
  }

  // Ends a connection whose last reply has gone: TLS says close_notify; plain TCP shuts its
  // sending side and reads what the client still sends, so that unread bytes do not make the
  // kernel reset the connection before the client has read the reply.
  void Goodbye() {
    // The whole goodbye, shutdown or drain, is bounded by kGoodbyeTime.
    SetDeadline(kGoodbyeTime, Phase::kClosing);
    if (tls_) {
      tls_->async_shutdown([self = shared_from_this()](error_code) { self->Close(); });
      return;
    }
    error_code ignored;
    Socket().shutdown(Tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    Drain();
  }

  void Drain() {
    tcp_.async_read_some(net::buffer(drain_),
                         [self = shared_from_this()](error_code ec, std::size_t n) {
                           self->drained_ += n;
                           // Stops at any error, including end of stream, or once more than
                           // kDrainBytes have been read, so a client that keeps sending cannot
                           // hold the connection.
                           if (ec || self->drained_ > kDrainBytes)
                             return self->Close();
                           self->Drain();
                         });
  }

  void Close() {
    // Bumping the generation voids any pending deadline. Closing the socket ends pending reads and
    // writes, which then drop their references to the session.
    ++deadlineGeneration_;
    timer_.cancel();
    error_code ignored;
    Socket().close(ignored);
    ticket_.reset();
  }

  std::string Date() { return ImfFixdate(front_.clock.UnixMillis()); }

  std::string_view BufferText() const {
    // The view points into buffer_ and is invalid after the next commit, consume or clear.
    const auto data = buffer_.data();
    return {static_cast<const char*>(data.data()), data.size()};
  }

  const std::shared_ptr<const PortContext> port_;
  FrontContext& front_;
  // Empty before admission and after release. Resetting it releases the admission slot.
  std::optional<ConnectionLimits::Ticket> ticket_;
  net::steady_timer timer_;
  beast::tcp_stream tcp_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls_;
  beast::flat_buffer buffer_;
  std::optional<beasthttp::request_parser<beasthttp::string_body>> parser_;
  BeastResponse reply_;
  std::string interim_;
  std::array<char, 4096> drain_{};
  std::size_t drained_ = 0;

  ClientAddress peer_ = *ClientAddress::Parse("0.0.0.0");
  std::optional<ClientAddress> proxiedClient_;
  bool trustedPeer_ = false;
  bool handshakeDone_ = false;
  bool timedOut_ = false;
  Phase phase_ = Phase::kNone;
  unsigned deadlineGeneration_ = 0;
  unsigned served_ = 0;
  unsigned version_ = 11;
  bool head_ = false;
  bool keepAlive_ = false;
};

}  // namespace

void StartSession(Tcp::socket socket, std::shared_ptr<const PortContext> port) {
  // The only owner made here is temporary. The operations Start begins keep the session alive, and
  // if it closes at once the session is destroyed on return.
  std::make_shared<Session>(std::move(socket), std::move(port))->Start();
}

}  // namespace ravo::http::detail
