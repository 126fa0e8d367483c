// Live packets over real loopback UDP: the recording's lines arrive as the
// flight file reader reads them, a flood never stalls a poll, a taken port
// is named, the replay tool delivers what it sends, and the frame loop's
// wait ends for a datagram or a raise from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "flight_csv.h"
#include "text_fields.h"
#include "udp_receiver.h"
#include "wakeup.h"

namespace glidepanel {
namespace {

namespace fs = std::filesystem;

// The header and first 400 rows of our FlightGear recording: the start-up
// rows at t_s = 0 and the instruments spinning up.
const fs::path kRecording = fs::path(__FILE__).parent_path() / "data" / "flightgear_first_400.csv";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto newline = text.find('\n', start);
    lines.push_back(text.substr(start, newline + 1 - start));
    start = newline + 1;
  }
  return lines;
}

// Loopback hands a datagram over at once in practice; a second's grace keeps
// a busy machine from failing the test.
std::size_t PollUntilRead(UdpReceiver& receiver, std::int64_t now_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t read = 0;
  while ((read = receiver.Poll(now_ms, 16)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return read;
}

TEST(UdpReceiver, RecordingArrivesAsTheFlightFileReaderReadsIt) {
  const std::string text = ReadTextFile<FlightError>(kRecording, kMaxFlightBytes);
  const RecordedFlight flight = ParseFlightCsv(text, kRecording);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 401u);

  UdpReceiver receiver(0);
  LoopbackSender sender(receiver.port());
  std::size_t applied = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(sender.Send(lines[i]));
    ASSERT_EQ(PollUntilRead(receiver, static_cast<std::int64_t>(i) * 50), 1u) << "line " << i;
    const LivePackets& packets = receiver.packets();
    if (packets.Count(PacketOutcome::kApplied) == applied) continue;
    applied = packets.Count(PacketOutcome::kApplied);
    ASSERT_TRUE(packets.sim_time());
    for (const auto& [variable, value] : flight.Sample(*packets.sim_time()))
      EXPECT_EQ(packets.Value(variable), value) << "line " << i << ", variable " << variable;
  }
  const LivePackets& packets = receiver.packets();
  EXPECT_EQ(packets.Count(PacketOutcome::kHeader), 1u);
  EXPECT_EQ(packets.Count(PacketOutcome::kStartUp), 46u);
  EXPECT_EQ(packets.Count(PacketOutcome::kApplied), 354u);
  EXPECT_EQ(packets.received(), 401u);
  EXPECT_EQ(packets.sim_time(), flight.EndTime());
}

// A sender far faster than the frame loop: each poll reads at most its
// share, and what the system's buffer did not hold is lost there, not in a
// frame.
TEST(UdpReceiver, FloodIsReadAtMostMaxDatagramsAPoll) {
  UdpReceiver receiver(0);
  LoopbackSender sender(receiver.port());
  std::size_t taken = 0;
  for (int i = 1; i <= 100'000; ++i)
    taken += sender.Send(std::to_string(i) + ",80,200,-0.1,3000,1013.2,1.2\n") ? 1 : 0;
  ASSERT_GT(taken, 0u);
  constexpr std::size_t kMax = 64;
  EXPECT_EQ(receiver.Poll(0, kMax), kMax);
  EXPECT_EQ(receiver.packets().received(), kMax);
  std::size_t read = kMax;
  for (std::size_t polled = 0; (polled = receiver.Poll(0, kMax)) > 0;) {
    EXPECT_LE(polled, kMax);
    read += polled;
  }
  EXPECT_LE(read, taken);
  EXPECT_EQ(receiver.packets().received(), read);
  EXPECT_EQ(receiver.packets().Count(PacketOutcome::kApplied), read);  // the system kept them in order
  EXPECT_EQ(receiver.Poll(0, kMax), 0u);
  EXPECT_EQ(receiver.Poll(0, 0), 0u);
}

TEST(UdpReceiver, RefusesATakenPortAndAnAddressThatIsNone) {
  const UdpReceiver first(0);
  const std::string taken = "127.0.0.1:" + std::to_string(first.port()) + ": port taken, another program listens there: ";
  const struct {
    std::string address;
    std::uint16_t port;
    std::string fault;
  } cases[] = {
      {"127.0.0.1", first.port(), taken},
      {"localhost", 0, "localhost:0: not an IPv4 address"},
      {"127.0.0.1; rm -rf", 0, "127.0.0.1; rm -rf:0: not an IPv4 address"},
  };
  for (const auto& c : cases) {
    try {
      UdpReceiver second(c.port, c.address);
      ADD_FAILURE() << c.address << " bound";
    } catch (const UdpError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(c.fault)) << error.what();
    }
  }
}

// The replay tool sends the header and then the lines; the receiver polls
// while it runs.
TEST(UdpReceiver, ReplayToolDeliversTheRecording) {
  UdpReceiver receiver(0);
  const std::string command = std::string(GLIDEPANEL_FG_REPLAY) + " " + kRecording.string() + " " +
                              std::to_string(receiver.port()) + " --rate 2000 --lines 100 > /dev/null";
  auto replay = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
  while (replay.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) receiver.Poll(0, 64);
  ASSERT_EQ(replay.get(), 0);
  while (receiver.Poll(0, 64) > 0) {
  }
  const LivePackets& packets = receiver.packets();
  EXPECT_EQ(packets.received(), 101u);
  EXPECT_EQ(packets.Count(PacketOutcome::kHeader), 1u);
  EXPECT_EQ(packets.Count(PacketOutcome::kStartUp), 46u);
  EXPECT_EQ(packets.Count(PacketOutcome::kApplied), 54u);
}

// The frame loop's wait: it ends for a raise from another thread (once:
// the raise is taken), for a datagram on the socket it watches, and
// otherwise at its timeout.
TEST(Wakeup, EndsForARaiseOrADatagramElseAtItsTimeout) {
  Wakeup wakeup;
  UdpReceiver receiver(0);
  LoopbackSender sender(receiver.port());
  using Clock = std::chrono::steady_clock;
  const auto waited_ms = [](Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  };

  auto start = Clock::now();
  Wakeup::Woken woken = wakeup.Wait(30, receiver.Socket());
  EXPECT_FALSE(woken.raised || woken.readable);
  EXPECT_GE(waited_ms(start), 25);

  start = Clock::now();
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wakeup.Raise();
  });
  woken = wakeup.Wait(5000, receiver.Socket());
  raiser.join();
  EXPECT_TRUE(woken.raised);
  EXPECT_FALSE(woken.readable);
  EXPECT_LT(waited_ms(start), 2000);
  EXPECT_FALSE(wakeup.Wait(0).raised);  // taken

  ASSERT_TRUE(sender.Send("t_s,ias_kt\n"));
  woken = wakeup.Wait(5000, receiver.Socket());
  EXPECT_TRUE(woken.readable);
  EXPECT_FALSE(woken.raised);
  EXPECT_FALSE(wakeup.Wait(0).readable);  // without the socket, only a raise counts
}

}  // namespace
}  // namespace glidepanel
