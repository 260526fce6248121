// SPDX-License-Identifier: Apache-2.0
// `ravo-issuer serve` on loopback under load: the server's CPU per issuance against one RSA-1024
// key generation measured in the same run, and the latency of whole issuances with 64 clients at
// once. Each client speaks from an address of its own (127.0.1.x), as users do.
//   build/bin/ravo_bench_issuer
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IssuerClient.h"
#include "IssuerProcess.h"
#include "PostgresServer.h"
#include "crypto/Random.h"
#include "crypto/Rsa.h"

namespace ravo {
namespace {

using testing::BuiltProgram;
using testing::IssuerProcess;

// User plus system CPU of a process so far, in milliseconds.
double ProcessCpuMillis(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t at = text.rfind(')') + 2;
  // Fields after the name: state is 3rd; utime 14th and stime 15th of the whole line.
  for (int field = 3; field < 14; ++field)
    at = text.find(' ', at) + 1;
  const double utime = std::stod(text.substr(at));
  const double stime = std::stod(text.substr(text.find(' ', at) + 1));
  return (utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThreadCpuMillis() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU of one RSA-1024 key generation here and now (the mean of a few; it varies by key).
double KeygenCpuMillis() {
  constexpr int kKeys = 40;
  const double start = ThreadCpuMillis();
  for (int i = 0; i < kKeys; ++i)
    benchmark::DoNotOptimize(RsaPrivateKey::Generate(1024));
  return (ThreadCpuMillis() - start) / kKeys;
}

class Server {
 public:
  // On SQLite in a folder of its own, or on the given database with the given key file.
  explicit Server(int keyLifetime, std::vector<std::string> storage = {}) {
    char pattern[] = "/tmp/ravo-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    std::vector<std::string> args = {"--data", dir_, "--exchange-key-lifetime",
                                     std::to_string(keyLifetime)};
    args.insert(args.end(), storage.begin(), storage.end());
    process_ = std::make_unique<IssuerProcess>(BuiltProgram("ravo-issuer"), args, dir_ + "/log");
  }
  ~Server() {
    process_.reset();
    std::filesystem::remove_all(dir_);
  }
  bool running() const { return process_->running(); }
  std::uint16_t port() const { return process_->port(); }
  pid_t pid() const { return process_->pid(); }

 private:
  std::string dir_;
  std::unique_ptr<IssuerProcess> process_;
};

std::string ClientAddress(int i) {
  return "127.0.1." + std::to_string(1 + i % 250);
}

// `clients` threads each finishing issuances until `total` are done; the latency of each. With a
// second server, each ClientNonce goes to the other process than its ClientHello.
std::vector<double> IssueConcurrently(const Server& server, int clients, int total,
                                      std::atomic<int>* failures, const Server* other = nullptr) {
  std::atomic<int> next{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const auto random = MakeOpenSslRandom();
      while (next.fetch_add(1) < total) {
        const auto start = std::chrono::steady_clock::now();
        const bool swap = other != nullptr && c % 2 == 1;
        const std::uint16_t hello = swap ? other->port() : server.port();
        const std::uint16_t nonce = other == nullptr ? server.port()
                                    : swap           ? server.port()
                                                     : other->port();
        const testing::Exchange x =
            testing::RunExchange(hello, nonce, "1001", *random, ClientAddress(c));
        const auto end = std::chrono::steady_clock::now();
        if (x.serial.empty())
          ++*failures;
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(end - start).count());
      }
    });
  }
  for (auto& t : threads)
    t.join();
  std::vector<double> all;
  for (const auto& l : latencies)
    all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  return all;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty())
    return 0;
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

// Server CPU per issuance, and its ratio to one key generation of this run. Argument: the
// exchange key lifetime in seconds (0: a key per ClientHello, as before).
void BM_ServerCpuPerIssuance(benchmark::State& state) {
  const Server server(static_cast<int>(state.range(0)));
  if (!server.running()) {
    state.SkipWithError("the issuer did not start");
    return;
  }
  const double keygen = KeygenCpuMillis();
  std::atomic<int> failures{0};
  IssueConcurrently(server, 8, 32, &failures);  // warm: keys made ahead, caches filled
  constexpr int kIssuances = 400;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMillis(server.pid());
    IssueConcurrently(server, 8, kIssuances, &failures);
    cpu += ProcessCpuMillis(server.pid()) - before;
  }
  const double perIssuance = cpu / (static_cast<double>(state.iterations()) * kIssuances);
  state.counters["keygen_cpu_ms"] = keygen;
  state.counters["server_cpu_ms_per_issuance"] = perIssuance;
  state.counters["ratio_to_keygen"] = perIssuance / keygen;
  state.counters["failures"] = failures.load();
}
BENCHMARK(BM_ServerCpuPerIssuance)
    ->Arg(60)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Whole issuances (ClientHello and ClientNonce) with 64 clients at once.
void BM_IssuanceLatency64Clients(benchmark::State& state) {
  const Server server(static_cast<int>(state.range(0)));
  if (!server.running()) {
    state.SkipWithError("the issuer did not start");
    return;
  }
  std::atomic<int> failures{0};
  IssueConcurrently(server, 8, 32, &failures);
  std::vector<double> all;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<double> run = IssueConcurrently(server, 64, 1280, &failures);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    all.insert(all.end(), run.begin(), run.end());
  }
  std::sort(all.begin(), all.end());
  state.counters["p50_ms"] = Percentile(all, 0.50);
  state.counters["p99_ms"] = Percentile(all, 0.99);
  state.counters["max_ms"] = all.empty() ? 0 : all.back();
  state.counters["issuances_per_s"] = static_cast<double>(all.size()) / seconds;
  state.counters["failures"] = failures.load();
}
BENCHMARK(BM_IssuanceLatency64Clients)
    ->Arg(60)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two processes on one PostgreSQL database (a throw-away server of the benchmark's own), each
// exchange split between them, 64 clients at once.
void BM_IssuanceLatency64ClientsTwoProcessesPostgres(benchmark::State& state) {
  testing::PostgresServer postgres;
  std::string error;
  if (!postgres.Start(&error) || !postgres.CreateDatabase("bench", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  char pattern[] = "/tmp/ravo-bench-key-XXXXXX";
  const std::string keyDir = ::mkdtemp(pattern);
  const std::vector<std::string> storage = {"--db", postgres.Uri("bench"), "--master-key",
                                            keyDir + "/master.key"};
  const Server a(60, storage);
  const Server b(60, storage);
  if (!a.running() || !b.running()) {
    state.SkipWithError("the issuers did not start");
    return;
  }
  std::atomic<int> failures{0};
  IssueConcurrently(a, 8, 32, &failures, &b);
  std::vector<double> all;
  double seconds = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMillis(a.pid()) + ProcessCpuMillis(b.pid());
    const auto start = std::chrono::steady_clock::now();
    const std::vector<double> run = IssueConcurrently(a, 64, 1280, &failures, &b);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuMillis(a.pid()) + ProcessCpuMillis(b.pid()) - before;
    all.insert(all.end(), run.begin(), run.end());
  }
  std::sort(all.begin(), all.end());
  state.counters["p50_ms"] = Percentile(all, 0.50);
  state.counters["p99_ms"] = Percentile(all, 0.99);
  state.counters["issuances_per_s"] = static_cast<double>(all.size()) / seconds;
  state.counters["issuer_cpu_ms_per_issuance"] = cpu / static_cast<double>(all.size());
  state.counters["failures"] = failures.load();
  std::filesystem::remove_all(keyDir);
}
BENCHMARK(BM_IssuanceLatency64ClientsTwoProcessesPostgres)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ravo
