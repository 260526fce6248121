// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/ClientAddress.h"

namespace ravo::http {

// Counts open connections per client (an IPv4 address or an IPv6 /64), per network (an IPv4 /24
// or an IPv6 /48) and in all. The global cap counts only connections the per-client and
// per-network limits let through, so one network cannot take the whole server by being refused.
// Thread-safe.
class ConnectionLimits {
 public:
  enum class Refusal { kClient, kNetwork, kTotal };
  static std::string_view Describe(Refusal refusal);

  // One admitted connection; releasing it (destruction) gives its places back.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket();

   private:
    friend class ConnectionLimits;
    explicit Ticket(ConnectionLimits* owner) : owner_(owner) {}
    void Release();

    ConnectionLimits* owner_;
    std::string group_;  // empty while the ticket holds no per-client place
    std::string network_;
  };

  ConnectionLimits(std::size_t perClient, std::size_t perNetwork, std::size_t total);
  ConnectionLimits(const ConnectionLimits&) = delete;
  ConnectionLimits& operator=(const ConnectionLimits&) = delete;

  // A place for one connection from `client`; nothing, and the reason in *why, when a limit is
  // reached.
  std::optional<Ticket> Admit(const ClientAddress& client, Refusal* why = nullptr);
  // A place in the global count only: a trusted proxy carries many users behind one address.
  std::optional<Ticket> AdmitProxied(Refusal* why = nullptr);
  // Counts a proxied connection's real client (learnt from a PROXY header) against the
  // per-client and per-network limits too. False, the ticket unchanged, when one is reached;
  // also false when the ticket already counts a client.
  bool AttachClient(Ticket& ticket, const ClientAddress& client, Refusal* why = nullptr);

  std::size_t Open() const;

 private:
  // Which of the per-client and per-network limits is reached, if any; under mutex_.
  std::optional<Refusal> ClientRefusal(const std::string& group, const std::string& network) const;
  void Release(Ticket& ticket);

  const std::size_t perClient_;
  const std::size_t perNetwork_;
  const std::size_t total_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> byClient_;
  std::unordered_map<std::string, std::size_t> byNetwork_;
  std::size_t open_ = 0;
};

}  // namespace ravo::http
