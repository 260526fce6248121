// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Net.h"

namespace ravo::testing {

// What a MemoryStream saw, kept apart from the stream so that it outlives it.
struct StreamLog {
  std::string sent;
  std::vector<std::size_t> receiveSizes;  // the buffer size of every Receive call
  bool closed = false;                    // the stream object was destroyed
};

// A connection that plays back a fixed reply: at most `chunk` bytes per Receive, then 0 (the peer
// closed) or -1 (an error or silence) when `failAtEnd` is set. Sends fail once `sendFails`.
class MemoryStream : public Stream {
 public:
  MemoryStream(std::string reply, std::shared_ptr<StreamLog> log, std::size_t chunk = 4096,
               bool failAtEnd = false, bool sendFails = false)
      : reply_(std::move(reply)),
        log_(std::move(log)),
        chunk_(chunk),
        failAtEnd_(failAtEnd),
        sendFails_(sendFails) {}
  ~MemoryStream() override { log_->closed = true; }

  bool Send(const void* data, std::size_t size) override {
    if (sendFails_)
      return false;
    log_->sent.append(static_cast<const char*>(data), size);
    return true;
  }

  long Receive(void* buffer, std::size_t size) override {
    log_->receiveSizes.push_back(size);
    if (position_ >= reply_.size())
      return failAtEnd_ ? -1 : 0;
    const std::size_t n = std::min({size, chunk_, reply_.size() - position_});
    std::memcpy(buffer, reply_.data() + position_, n);
    position_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string reply_;
  std::shared_ptr<StreamLog> log_;
  std::size_t chunk_;
  bool failAtEnd_;
  bool sendFails_;
  std::size_t position_ = 0;
};

}  // namespace ravo::testing
