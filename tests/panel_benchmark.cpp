// What a frame of the default panel costs: host update of all eight gauges
// plus drawing the whole panel picture.
//
//   build/tests/panel_benchmark
//
// FirstFrame: a fresh panel and renderer, so the background is read and
// scaled, the bitmaps are converted and every gauge's static layer is built. EverythingMoves: every variable changes each
// frame (needles, ring, slider, yaw string, ball). NeedlesMove: only the
// airspeed, altitude and load factor change, as in steady flight.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host.h"
#include "panel.h"
#include "render.h"

namespace glidepanel {
namespace {

struct Bench {
  Host host;
  Panel panel{DefaultPanel(), host};
  Canvas picture{panel.Width(), panel.Height()};
  Bench() { host.Frame(3); }
};

void FirstFrame(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) {
    Panel panel(DefaultPanel(), bench.host);
    GaugeRenderer renderer;
    bench.host.Frame();
    panel.Draw(renderer, Lighting::kDay, false, bench.picture);
    benchmark::DoNotOptimize(bench.picture.Image());
  }
}

void Frames(benchmark::State& state, bool everything) {
  Bench bench;
  GaugeRenderer renderer;
  double t = 0;
  for (auto _ : state) {
    t += 0.055;
    bench.host.SetVariable(61, 55 + 10 * std::sin(t));
    bench.host.SetVariable(74, 2000 + 300 * std::sin(t / 3));
    bench.host.SetVariable(351, 625 + 200 * std::sin(t * 2));
    if (everything) {
      bench.host.SetVariable(65, 400 * std::sin(t / 5));
      bench.host.SetVariable(69, 40 * std::sin(t));
      bench.host.SetVariable(75, 1000 + 20 * std::sin(t / 7));
    }
    bench.host.Frame();
    bench.panel.Draw(renderer, Lighting::kDay, false, bench.picture);
    benchmark::DoNotOptimize(bench.picture.Image());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void EverythingMoves(benchmark::State& state) { Frames(state, true); }
void NeedlesMove(benchmark::State& state) { Frames(state, false); }

BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(EverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(NeedlesMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glidepanel

BENCHMARK_MAIN();
