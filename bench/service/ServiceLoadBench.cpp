// Load on a real navaz-service over loopback: "GetNewMusics" page 1 (200 clips) over 10,000 songs,
// and files/ downloads. Each run is bounded in time; counters give requests per second, latency
// percentiles and the service's memory (resident now and at its peak).
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "PostgresServer.h"
#include "Service.h"
#include "ServiceProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using servicetest::AppClient;
using servicetest::ServiceProcess;
using servicetest::TempDir;

constexpr int songCount = 10000;
constexpr auto runLength = std::chrono::seconds(5);

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    }
    return -1;
}

// One service with 10,000 published songs by 100 authors, on SQLite or on PostgreSQL.
struct Community {
    TempDir dir;
    std::unique_ptr<ServiceProcess> service;
    std::string token;
    std::string inputParams; // the form body of GetNewMusics page 1
    std::vector<std::string> files;

    explicit Community(bool postgres) {
        std::string error;
        service::ServiceOptions options;
        options.dataDir = dir.path.string();
        if (postgres) {
            options.postgres = servicetest::PostgresServer::Shared().NewDatabase();
            if (options.postgres.empty())
                throw std::runtime_error(servicetest::PostgresServer::Shared().Problem());
        }
        auto storage = service::Service::OpenStorage(options, false, 1, error);
        if (!storage) throw std::runtime_error(error);
        std::string song = servicetest::SongBytes(120, "", 60);
        std::vector<int64_t> authors;
        for (int a = 0; a < 100; ++a) {
            std::string name = "نوازنده " + std::to_string(a);
            authors.push_back(
                *storage->CreateAccount({std::string(64, char('a' + a % 26)) + std::to_string(a), name, name,
                                         R"({"type":0,"data":"avatar_1"})", "device", 0}));
        }
        int64_t now = int64_t(std::time(nullptr));
        for (int i = 0; i < songCount; ++i) {
            char token[33];
            std::snprintf(token, sizeof token, "%032x", i + 1);
            const auto must = [](const auto& result) {
                if (!result.Ok()) throw std::runtime_error(result.Error().message);
            };
            must(storage->StoreUpload(token, song, {120, 60}, now));
            must(storage->ClaimUpload(token, 0));
            std::string title = "آهنگ شماره " + std::to_string(i);
            must(storage->InsertSong({authors[size_t(i) % authors.size()], token, title, title, "none",
                                      "{meta1}", 60, 120, now - songCount + i}));
            if (i % 97 == 0) files.push_back(token);
        }
        storage.reset();
        service = std::make_unique<ServiceProcess>(dir.path, "bench-key-0123456789", 64);
        if (postgres) service->UsePostgres(options.postgres);
        if (!service->Start()) throw std::runtime_error("navaz-service did not start");
        AppClient app(service->Port(), service->Key());
        token = app.Register("bench");
        servicetest::Members members{{"type", "GetNewMusics"},
                                     {"page", "1"},
                                     {"perPage", "200"},
                                     {"apikey", service->Key()},
                                     {"logintoken", token}};
        inputParams = "inputParams=";
        for (char c : AppClient::Base64(AppClient::TextForm(members))) {
            if (c == '+')
                inputParams += "%2B";
            else if (c == '/')
                inputParams += "%2F";
            else if (c == '=')
                inputParams += "%3D";
            else
                inputParams += c;
        }
    }

    static Community& Get(bool postgres) {
        static std::unique_ptr<Community> communities[2];
        auto& community = communities[postgres ? 1 : 0];
        if (!community) community = std::make_unique<Community>(postgres);
        return *community;
    }
};

struct LoadResult {
    size_t requests = 0;
    size_t failures = 0;
    size_t bytes = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
};

// `connections` keep-alive clients, each sending requests back to back for `runLength`.
template <typename Send> LoadResult Load(int port, int connections, Send send) {
    std::vector<LoadResult> parts(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    auto start = Clock::now();
    auto end = start + runLength;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10, 0);
            LoadResult& part = parts[size_t(c)];
            size_t n = 0;
            while (Clock::now() < end) {
                auto before = Clock::now();
                auto result = send(client, n++);
                auto after = Clock::now();
                part.latenciesMs.push_back(std::chrono::duration<double, std::milli>(after - before).count());
                ++part.requests;
                if (!result || result->status != 200) {
                    ++part.failures;
                    if (part.failures == 1) {
                        std::fprintf(stderr, "failed: %s\n",
                                     result ? std::to_string(result->status).c_str()
                                            : httplib::to_string(result.error()).c_str());
                    }
                } else {
                    part.bytes += result->body.size();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    LoadResult total;
    total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& part : parts) {
        total.requests += part.requests;
        total.failures += part.failures;
        total.bytes += part.bytes;
        total.latenciesMs.insert(total.latenciesMs.end(), part.latenciesMs.begin(), part.latenciesMs.end());
    }
    std::sort(total.latenciesMs.begin(), total.latenciesMs.end());
    return total;
}

void Report(benchmark::State& state, const LoadResult& result, pid_t pid) {
    auto percentile = [&](double p) {
        if (result.latenciesMs.empty()) return 0.0;
        return result.latenciesMs[std::min(result.latenciesMs.size() - 1,
                                           size_t(p * double(result.latenciesMs.size())))];
    };
    state.counters["req_per_s"] = double(result.requests) / result.seconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["failures"] = double(result.failures);
    state.counters["MiB_per_s"] = double(result.bytes) / result.seconds / (1024 * 1024);
    state.counters["rss_MiB"] = double(StatusKiB(pid, "VmRSS:")) / 1024;
    state.counters["peak_rss_MiB"] = double(StatusKiB(pid, "VmHWM:")) / 1024;
}

// range(0): connections; range(1): 1 for PostgreSQL.
void NewMusicsPage1(benchmark::State& state) {
    Community& community = Community::Get(state.range(1) == 1);
    for (auto _ : state) {
        auto result =
            Load(community.service->Port(), int(state.range(0)), [&](httplib::Client& client, size_t) {
                return client.Post("/api.php", community.inputParams, "application/x-www-form-urlencoded");
            });
        Report(state, result, community.service->Pid());
    }
}

void FileDownloads(benchmark::State& state) {
    Community& community = Community::Get(state.range(1) == 1);
    for (auto _ : state) {
        auto result =
            Load(community.service->Port(), int(state.range(0)), [&](httplib::Client& client, size_t n) {
                return client.Get(("/files/" + community.files[n % community.files.size()]).c_str());
            });
        Report(state, result, community.service->Pid());
    }
}

BENCHMARK(NewMusicsPage1)
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->ArgNames({"connections", "postgres"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(FileDownloads)
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->ArgNames({"connections", "postgres"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
