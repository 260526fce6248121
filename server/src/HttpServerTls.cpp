// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "server/HttpServer.h"

namespace ravo::server {

// Serves each queued TLS connection from start to finish on this thread. It then hands back the
// address group so the event loop frees the per-address slot and the total slot.
void HttpServer::TlsWorkerLoop() {
  for (;;) {
    TlsJob job;
    {
      std::unique_lock lock(jobsMutex_);
      tlsReady_.wait(lock, [this] { return stopping_ || !tlsJobs_.empty(); });
      if (stopping_)
        return;
      job = std::move(tlsJobs_.front());
      tlsJobs_.pop_front();
    }
    // Copied before the job is moved into ServeTls. The slot is released only after the whole
    // connection has been served.
    const std::string group = job.peer.group;
    ServeTls(std::move(job));
    {
      const std::lock_guard lock(jobsMutex_);
      tlsReleased_.push_back(group);
    }
    Wake();
  }
}

// One connection from handshake to reply, within the same deadline a plain request gets: a
// client that trickles its handshake or its request is cut off then.
void HttpServer::ServeTls(TlsJob job) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limits_.requestTimeout;
  const auto left = [&deadline] {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never zero or negative. With 250 ms left it gives 250, and once the deadline has passed it
    // still gives 1.
    return static_cast<int>(std::max<long long>(ms, 1));
  };
  const std::unique_ptr<Stream> stream = tlsAccept_(job.fd, left());
  // A failed handshake just ends here, and the caller still releases the group.
  if (!stream)
    return;
  RequestReader reader(limits_.maxHeaderBytes, limits_.maxBodyBytes);
  char buffer[16 * 1024];
  // The deadline is checked between receives, so a single slow Receive can run past it.
  while (!stopping_ && Clock::now() < deadline) {
    const long n = stream->Receive(buffer, sizeof buffer);
    if (n <= 0)
      return;
    const RequestReader::State state =
        reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (state == RequestReader::State::kFailed) {
      HttpResponse refusal;
      refusal.status = reader.FailureStatus();
      refusal.body = std::string(ReasonPhrase(refusal.status)) + "\n";
      const std::string bytes = SerializeResponse(refusal);
      stream->Send(bytes.data(), bytes.size());
      return;
    }
    if (state == RequestReader::State::kComplete) {
      HttpRequest request = std::move(reader.Request());
      request.peer = job.peer.address;
      request.peerGroup = job.peer.group;
      // The handler runs on this TLS worker itself, not through the job queue.
      const std::string bytes = SerializeResponse(Handle(request));
      stream->Send(bytes.data(), bytes.size());
      return;
    }
  }
}

}  // namespace ravo::server
