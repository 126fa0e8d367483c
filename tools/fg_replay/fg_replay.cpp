// fg_replay FILE.csv PORT [--rate HZ] [--lines N]
//
// Sends FILE's header and then its lines, one UDP datagram each, to
// 127.0.0.1:PORT, HZ lines a second (default 20, FlightGear's rate in our
// protocol file), at most N data lines. Lines go as they are written, each
// with a newline, blank lines left out; the receiver judges them.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "text_fields.h"
#include "udp_socket.h"

namespace {

using glidepanel::Trim;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto newline = text.find('\n', start);
    std::string_view line = text.substr(start, newline == std::string_view::npos ? newline : newline - start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!Trim(line).empty()) lines.push_back(line);
  }
  return lines;
}

// Sends `lines` at `rate` a second; returns how many the system would not take.
std::size_t Replay(const std::vector<std::string_view>& lines, std::uint16_t port, double rate) {
  glidepanel::LoopbackSender sender(port);
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / rate));
  auto next = std::chrono::steady_clock::now();
  std::size_t refused = 0;
  for (const auto line : lines) {
    std::this_thread::sleep_until(next);
    next += period;
    if (!sender.Send(std::string(line) + "\n")) ++refused;
  }
  return refused;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Sends a recorded flight's lines to 127.0.0.1:PORT as live FlightGear packets");
  std::string file;
  std::uint16_t port = 0;
  double rate = 20.0;
  std::size_t max_lines = 0;
  app.add_option("file", file, "recorded flight, CSV with a header")->required();
  app.add_option("port", port, "UDP port on 127.0.0.1")->required()->check(CLI::Range(1, 65535));
  app.add_option("--rate", rate, "lines a second")->check(CLI::Range(0.01, 100000.0));
  app.add_option("--lines", max_lines, "at most this many data lines (0: all)");
  CLI11_PARSE(app, argc, argv);
  try {
    const std::string text = glidepanel::ReadTextFile<std::runtime_error>(file, glidepanel::kMaxFlightBytes);
    auto lines = Lines(text);
    if (max_lines != 0 && lines.size() > max_lines + 1) lines.resize(max_lines + 1);
    const std::size_t refused = Replay(lines, port, rate);
    std::printf("%zu lines sent to 127.0.0.1:%u, %zu not taken by the system\n", lines.size() - refused,
                static_cast<unsigned>(port), refused);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fg_replay: %s\n", error.what());
    return 1;
  }
  return 0;
}
