// What the online client costs a frame: the menu's headless frame offline, and with the
// services configured but down (nothing listens), hung (connections accepted by the system
// and never answered) or slow. Each run first asks for a sign-in and lets the background
// work (session renewal, event upload, house-ad fetch) start, so its retries and timeouts
// fall inside the measured frames. Reports the frame's time, allocations a frame and the
// main thread's time in online code (the completion queue's count: largest frame, mean).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/game_host.h"
#include "bench_host.h"
#include "game/Online/services_backend.h"

namespace {

// A loopback port where connections are taken by the system's backlog and never answered.
struct HungPort {
    int fd = -1;
    uint16_t port = 0;
    explicit HungPort(bool listening) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        if (listening) {
            ::listen(fd, 128);
        } else {
            ::close(fd);  // down: nothing listens there
            fd = -1;
        }
    }
    ~HungPort() {
        if (fd >= 0) ::close(fd);
    }
};

void BM_OnlineMenuFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));  // 0 offline, 1 down, 2 hung
    HungPort server(mode == 2);
    {
        app::HostConfig config;
        if (mode != 0) config.servicesUrl = "http://127.0.0.1:" + std::to_string(server.port);
        bench::BenchHost game("online", std::move(config));
        app::GameHost& host = game.host;
        game.Play(mode != 0 ? "frames 2\nlogin bench\nframes 60\n" : "frames 62\n");
        for (int i = 0; i < 600; ++i) host.Advance();
        const uint64_t before = bench::Allocations();
        for (auto _ : state) host.Advance();
        bench::ReportAllocations(state, "allocs/frame", bench::Allocations() - before, /*steady=*/false);
        if (auto* online = host.Online()) {
            const auto& queue = online->Queue();
            state.counters["onlineMaxUs"] = static_cast<double>(queue.MaxFrameNs()) / 1e3;
            state.counters["onlineMaxCpuUs"] = static_cast<double>(queue.MaxFrameCpuNs()) / 1e3;
            state.counters["onlineMeanUs"] =
                queue.Frames() ? static_cast<double>(queue.TotalNs()) / 1e3 / static_cast<double>(queue.Frames()) : 0.0;
        }
    }
}
BENCHMARK(BM_OnlineMenuFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
