// A simulator live, as a source of host variables: FlightGear, Condor or
// Silent Wings on one UDP port (sim_packets.h). Each frame the datagrams
// that arrived since the last one go through the packet parsers, a bounded
// number a frame so that a flooding sender never stalls the frame loop, and
// the latest applied packet's variables are set. Its time is the frames'
// own, passed in, so "no data for N s" replays exactly too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "live_packets.h"
#include "source.h"
#include "udp_receiver.h"

namespace glidepanel {

class FlightGearSource : public VariableSource {
 public:
  // More than a frame's worth at any sending rate FlightGear offers.
  static constexpr std::size_t kMaxDatagramsPerFrame = 256;

  // Listens on `address` and `port` (0: any free port); throws UdpError.
  explicit FlightGearSource(std::uint16_t port, std::string_view address = kLoopbackAddress)
      : receiver_(port, address) {}

  std::string_view Kind() const override { return "flightgear"; }
  VariableValues Frame(double frame_s) override;

  std::uint16_t Port() const { return receiver_.port(); }
  // The socket, for a frame loop that runs a frame when a datagram arrives.
  int Socket() const { return receiver_.Socket(); }
  // FlightGear's stream alone, and every stream.
  const LivePackets& Packets() const { return receiver_.packets(); }
  const SimPackets& Streams() const { return receiver_.streams(); }
  // The frames' time so far, the clock the packets' arrivals are told in.
  std::int64_t ElapsedMs() const { return elapsed_ms_; }
  // Seconds since the latest packet `tally` applied; none before the first.
  std::optional<double> SecondsSinceData(const PacketTally& tally) const;

 private:
  UdpReceiver receiver_;
  std::int64_t elapsed_ms_ = 0;
};

}  // namespace glidepanel
