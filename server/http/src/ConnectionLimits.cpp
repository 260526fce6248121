// SPDX-License-Identifier: Apache-2.0
#include "server/ConnectionLimits.h"

#include <utility>

namespace ravo::http {
namespace {

// A key that is absent is left alone, so no count can wrap below zero.
void Decrement(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
  const auto it = counts.find(key);
  // Entries go at zero, so that the maps hold only addresses with open connections.
  if (it != counts.end() && --it->second == 0)
    counts.erase(it);
}

void Refuse(ConnectionLimits::Refusal* why, ConnectionLimits::Refusal reason) {
  if (why != nullptr)
    *why = reason;
}

}  // namespace

std::string_view ConnectionLimits::Describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::kClient:
      return "too many connections from this client";
    case Refusal::kNetwork:
      return "too many connections from this network";
    case Refusal::kTotal:
      return "too many connections in all";
  }
  // Reached only for a value outside the enum.
  return "refused";
}

// The source loses its owner, so only one of the two tickets will ever give the places back.
ConnectionLimits::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      group_(std::move(other.group_)),
      network_(std::move(other.network_)) {}

ConnectionLimits::Ticket& ConnectionLimits::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    // The place this ticket already holds is given back before it takes over the other's.
    Release();
    owner_ = std::exchange(other.owner_, nullptr);
    group_ = std::move(other.group_);
    network_ = std::move(other.network_);
  }
  return *this;
}

ConnectionLimits::Ticket::~Ticket() {
  Release();
}

void ConnectionLimits::Ticket::Release() {
  if (owner_ != nullptr)
    std::exchange(owner_, nullptr)->Release(*this);
}

ConnectionLimits::ConnectionLimits(std::size_t perClient, std::size_t perNetwork, std::size_t total)
    : perClient_(perClient), perNetwork_(perNetwork), total_(total) {}

std::optional<ConnectionLimits::Refusal> ConnectionLimits::ClientRefusal(
    const std::string& group, const std::string& network) const {
  const auto client = byClient_.find(group);
  // A group with no entry counts as zero. The client is checked before the network, so a client
  // over both limits is reported as kClient; a limit of 0 refuses everyone.
  if ((client != byClient_.end() ? client->second : 0) >= perClient_)
    return Refusal::kClient;
  const auto net = byNetwork_.find(network);
  if ((net != byNetwork_.end() ? net->second : 0) >= perNetwork_)
    return Refusal::kNetwork;
  return std::nullopt;
}

std::optional<ConnectionLimits::Ticket> ConnectionLimits::Admit(const ClientAddress& client,
                                                                Refusal* why) {
  // The key strings are built before the lock is taken, keeping formatting out of the critical
  // section.
  std::string group = client.Group();
  std::string network = client.Network();
  std::lock_guard lock(mutex_);
  // The per-client and per-network limits come first: what they refuse never reaches the total.
  if (const auto refusal = ClientRefusal(group, network)) {
    Refuse(why, *refusal);
    return std::nullopt;
  }
  if (open_ >= total_) {
    Refuse(why, Refusal::kTotal);
    return std::nullopt;
  }
  // operator[] creates a missing entry at zero before the increment.
  ++byClient_[group];
  ++byNetwork_[network];
  ++open_;
  Ticket ticket(this);
  ticket.group_ = std::move(group);
  ticket.network_ = std::move(network);
  return ticket;
}

std::optional<ConnectionLimits::Ticket> ConnectionLimits::AdmitProxied(Refusal* why) {
  std::lock_guard lock(mutex_);
  if (open_ >= total_) {
    Refuse(why, Refusal::kTotal);
    return std::nullopt;
  }
  ++open_;
  // The ticket has an empty group_, so Release skips the per-client maps until AttachClient fills
  // it.
  return Ticket(this);
}

bool ConnectionLimits::AttachClient(Ticket& ticket, const ClientAddress& client, Refusal* why) {
  // Refuses a ticket from another instance, a moved-from one (owner_ null) and one already
  // counting a client. The global count is not checked again: AdmitProxied already took that
  // place.
  if (ticket.owner_ != this || !ticket.group_.empty())
    return false;
  std::string group = client.Group();
  std::string network = client.Network();
  std::lock_guard lock(mutex_);
  if (const auto refusal = ClientRefusal(group, network)) {
    Refuse(why, *refusal);
    return false;
  }
  ++byClient_[group];
  ++byNetwork_[network];
  ticket.group_ = std::move(group);
  ticket.network_ = std::move(network);
  return true;
}

std::size_t ConnectionLimits::Open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void ConnectionLimits::Release(Ticket& ticket) {
  std::lock_guard lock(mutex_);
  // An empty group_ marks a proxied ticket that never had a client attached; it holds only its
  // place in open_.
  if (!ticket.group_.empty()) {
    Decrement(byClient_, ticket.group_);
    Decrement(byNetwork_, ticket.network_);
  }
  --open_;
}

}  // namespace ravo::http
