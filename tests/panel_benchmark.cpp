// What a frame of the default panel costs: host update of all eight gauges
// plus drawing the whole panel picture.
//
//   build/tests/panel_benchmark
//
// FirstFrame: a fresh panel and renderer, so the background is read and
// scaled, the bitmaps are converted and every gauge's static layer is built. EverythingMoves: every variable changes each
// frame (needles, ring, slider, yaw string, ball). NeedlesMove: only the
// airspeed, altitude and load factor change, as in steady flight.
// LiveEverythingMoves and LiveNeedlesMove: the same frames as the live
// server makes them, host frame, drawing, the changed tiles and their PNG
// message; the counters give the message's bytes a frame and the changed
// pixels' raw RGBA bytes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "host.h"
#include "panel.h"
#include "render.h"
#include "server.h"
#include "session.h"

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

// The variables of frame `t` seconds in; the same for both benchmarks.
template <typename Set>
void Move(double t, bool everything, Set set) {
  set(61, 55 + 10 * std::sin(t));
  set(74, 2000 + 300 * std::sin(t / 3));
  set(351, 625 + 200 * std::sin(t * 2));
  if (everything) {
    set(65, 400 * std::sin(t / 5));
    set(69, 40 * std::sin(t));
    set(75, 1000 + 20 * std::sin(t / 7));
  }
}

void Frames(benchmark::State& state, bool everything) {
  Bench bench;
  GaugeRenderer renderer;
  double t = 0;
  for (auto _ : state) {
    t += 0.055;
    Move(t, everything, [&](std::uint32_t id, double value) { bench.host.SetVariable(id, value); });
    bench.host.Frame();
    bench.panel.Draw(renderer, Lighting::kDay, false, bench.picture);
    benchmark::DoNotOptimize(bench.picture.Image());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void LiveFrames(benchmark::State& state, bool everything) {
  LiveSession session(SessionOptions{}, 0);
  session.Step(55 * 3);
  std::uint64_t now = 55 * 3, message_bytes = 0, raw_bytes = 0;
  for (auto _ : state) {
    now += 55;
    Move(static_cast<double>(now) / 1000.0, everything, [&](std::uint32_t id, double value) { session.SetVariable(id, value); });
    const std::vector<DirtyRect> rects = session.Step(now);
    message_bytes += EncodeFrame(rects).size();
    for (const DirtyRect& rect : rects) raw_bytes += rect.rgba.size();
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["bytes_per_frame"] = static_cast<double>(message_bytes) / frames;
  state.counters["raw_bytes_per_frame"] = static_cast<double>(raw_bytes) / frames;
}

void EverythingMoves(benchmark::State& state) { Frames(state, true); }
void LiveEverythingMoves(benchmark::State& state) { LiveFrames(state, true); }
void LiveNeedlesMove(benchmark::State& state) { LiveFrames(state, false); }
void NeedlesMove(benchmark::State& state) { Frames(state, false); }

BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(EverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(NeedlesMove)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveEverythingMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(LiveNeedlesMove)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glidepanel

BENCHMARK_MAIN();
