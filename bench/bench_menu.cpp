// The menu as a player leaves it open: the background scene playing and the store panel up.
// A steady frame of it must allocate nothing: the scene's frame (the menu's tweens, texts,
// the hero's idle animation), the UI's layout and draw list, the UI quads the window would
// upload and the 3D draw list of the background; and so with the mouse moving. Reported as allocs/frame, with the frame's
// time (no GL: the window's own figure is bench/window_fps.sh's menu mode).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/game_host.h"
#include "bench_host.h"
#include "engine/input/input.h"
#include "engine/render/render_world.h"
#include "engine/render/ui_pass.h"
#include "engine/ui/ui_system.h"

namespace {

// A started game on a data folder of its own (removed at the end), the store opened from
// the menu as a tap would and its opening tween over.
struct MenuGame {
    bench::BenchHost game{"menu", Landscape()};
    app::GameHost& host = game.host;
    MenuGame() { game.Play("frames 2\nclick StoreView/StorePanelOpenButton\nseconds 1\n"); }
    static app::HostConfig Landscape() {
        app::HostConfig config;
        config.screenWidth = 1280;
        config.screenHeight = 720;
        return config;
    }
};

// state.range(0): 1 when the mouse moves over the store every frame, as a player's does.
void BM_MenuFrame(benchmark::State& state) {
    const bool mouse = state.range(0) != 0;
    MenuGame game;
    const engine::SpriteAtlas atlas = engine::BuildSpriteAtlas(*engine::SpriteCatalogue::Load());
    engine::UiQuadBuilder quads(&atlas, engine::Font::Default());
    auto& world = game.host.Scene().System<engine::RenderWorld>();
    engine::FrameView frame;
    int64_t count = 0;
    auto step = [&] {
        if (mouse) {
            const float t = static_cast<float>(count++ % 240) / 240.0f;  // to and fro across the sheet
            engine::Input::QueuePointerMove({1280 * (0.2f + 0.6f * (t < 0.5f ? 2 * t : 2 - 2 * t)), 360});
        }
        game.host.Advance();
        quads.Build(engine::UISystem::Of(game.host.Scene()).DrawList(), engine::Input::ScreenSize(), {1280, 720});
        world.BuildFrame(16.0f / 9.0f, frame);
    };
    // Ten seconds for every buffer to reach its size.
    for (int i = 0; i < 600; ++i) step();
    const uint64_t before = bench::Allocations();
    for (auto _ : state) step();
    bench::ReportAllocations(state, "allocs/frame", bench::Allocations() - before, /*steady=*/true);
    state.counters["quads"] = static_cast<double>(quads.Quads().size());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuFrame)->ArgName("mouse")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
