// SPDX-License-Identifier: Apache-2.0
#include "server/HttpFront.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <optional>
#include <thread>

#include "FrontContext.h"
#include "Session.h"

namespace ravo::http {
namespace {

namespace net = boost::asio;
using boost::system::error_code;
using Tcp = net::ip::tcp;

// After a failed accept (out of descriptors, most likely) the next try waits this long, so that
// the loop does not spin while connections close.
constexpr std::chrono::milliseconds kAcceptRetry{50};

struct Listener {
  Listener(net::io_context& io, std::shared_ptr<const detail::PortContext> p)
      : acceptor(io), retry(io), port(std::move(p)) {}

  Tcp::acceptor acceptor;
  net::steady_timer retry;
  std::shared_ptr<const detail::PortContext> port;
};

void Accept(net::io_context& io, Listener& listener) {
  listener.acceptor.async_accept(
      net::make_strand(io), [&io, &listener](error_code ec, Tcp::socket socket) {
        if (ec == net::error::operation_aborted || !listener.acceptor.is_open())
          return;
        if (ec) {
          listener.retry.expires_after(kAcceptRetry);
          listener.retry.async_wait([&io, &listener](error_code waitError) {
            if (!waitError)
              Accept(io, listener);
          });
          return;
        }
        detail::StartSession(std::move(socket), listener.port);
        Accept(io, listener);
      });
}

}  // namespace

struct HttpFront::Impl {
  Impl(ServerLimits limits, std::vector<Cidr> proxies, Clock& clock)
      : context(std::make_shared<detail::FrontContext>(limits, std::move(proxies), clock)),
        io(std::in_place, std::max(1, limits.ioThreads)),
        handlers(std::in_place, static_cast<std::size_t>(std::max(1, limits.handlerThreads))) {}

  std::shared_ptr<detail::FrontContext> context;
  // Torn down in Run, in this order: the handler pool (its queued work holds connections), the
  // listeners, then the I/O context, whose queued operations hold the remaining connections.
  std::optional<net::io_context> io;
  std::optional<net::thread_pool> handlers;
  std::vector<std::unique_ptr<Listener>> listeners;

  std::mutex mutex;
  bool stopRequested = false;
  bool ran = false;
};

HttpFront::HttpFront(ServerLimits limits, std::vector<Cidr> trustedProxies, Clock& clock)
    : impl_(std::make_unique<Impl>(limits, std::move(trustedProxies), clock)) {}

HttpFront::~HttpFront() {
  // Connections must go before the pool and the context they refer to.
  impl_->handlers.reset();
  impl_->listeners.clear();
  impl_->io.reset();
}

int HttpFront::Listen(const std::string& address, int port, HttpHandler handler,
                      const TlsConfig* tls, std::string* error) {
  const auto fail = [&](const std::string& message) {
    if (error != nullptr)
      *error = message;
    return -1;
  };
  std::lock_guard lock(impl_->mutex);
  if (impl_->ran || !impl_->io)
    return fail("the server has already run");
  if (port < 0 || port > 65535)
    return fail("port " + std::to_string(port) + " is out of range");
  error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  if (ec)
    return fail("'" + address + "' is not an IP address");
  auto port_context = std::make_shared<detail::PortContext>(detail::PortContext{
      impl_->context, std::move(handler), tls, impl_->handlers->get_executor()});
  auto listener = std::make_unique<Listener>(*impl_->io, std::move(port_context));
  const Tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  const std::string where = address + " port " + std::to_string(port);
  listener->acceptor.open(endpoint.protocol(), ec);
  if (!ec)
    listener->acceptor.set_option(Tcp::acceptor::reuse_address(true), ec);
  if (!ec)
    listener->acceptor.bind(endpoint, ec);
  if (!ec)
    listener->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return fail("cannot listen on " + where + ": " + ec.message());
  const int bound = listener->acceptor.local_endpoint(ec).port();
  if (ec)
    return fail("cannot listen on " + where + ": " + ec.message());
  impl_->listeners.push_back(std::move(listener));
  return bound;
}

bool HttpFront::Run() {
  {
    std::lock_guard lock(impl_->mutex);
    // A stop that came first (a signal while the program was still starting) is a stop asked
    // for and done, not a failure to serve.
    if (impl_->stopRequested && !impl_->ran) {
      impl_->ran = true;
      return true;
    }
    if (impl_->ran || impl_->listeners.empty())
      return false;
    impl_->ran = true;
    for (auto& listener : impl_->listeners)
      Accept(*impl_->io, *listener);
  }
  net::io_context& io = *impl_->io;
  auto work = net::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 1; i < std::max(1, impl_->context->limits.ioThreads); ++i)
    threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& thread : threads)
    thread.join();

  // No I/O thread runs now. A handler still running finishes; its reply is never sent.
  std::lock_guard lock(impl_->mutex);
  impl_->handlers->stop();
  impl_->handlers->join();
  impl_->handlers.reset();
  for (auto& listener : impl_->listeners) {
    error_code ignored;
    listener->acceptor.close(ignored);
  }
  impl_->listeners.clear();
  work.reset();
  // Destroying the context destroys every queued operation, and with the last of them each
  // connection and its socket.
  impl_->io.reset();
  return true;
}

void HttpFront::Stop() {
  std::lock_guard lock(impl_->mutex);
  impl_->stopRequested = true;
  if (impl_->io)
    impl_->io->stop();
}

std::size_t HttpFront::RefusedConnections() const {
  return impl_->context->refused.load(std::memory_order_relaxed);
}

void HttpFront::OnRefused(std::function<void(std::string_view, std::string_view)> callback) {
  std::lock_guard lock(impl_->context->callbackMutex);
  impl_->context->onRefused = std::move(callback);
}

}  // namespace ravo::http
