// Live simulator packets received over UDP: a socket and the parsers it
// feeds (sim_packets.h). The frame loop polls it once a frame; a sender flooding the port
// costs a frame at most `max_datagrams` parses, the rest wait in the
// system's buffer (or are dropped there when it is full, as UDP does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim_packets.h"
#include "udp_socket.h"

namespace glidepanel {

class UdpReceiver {
 public:
  // Listens on `address` (IPv4) and `port`, 0 for any free one; throws
  // UdpError naming them when that cannot be done (the port taken).
  explicit UdpReceiver(std::uint16_t port, std::string_view address = kLoopbackAddress)
      : socket_(address, port) {}
  std::uint16_t port() const { return socket_.port(); }

  // Reads at most `max_datagrams` pending datagrams into the parser, as
  // arrived at `now_ms`; returns how many were read.
  std::size_t Poll(std::int64_t now_ms, std::size_t max_datagrams);
  // The socket, for a loop to wait on.
  int Socket() const { return socket_.fd(); }

  // FlightGear's stream alone, and every stream.
  const LivePackets& packets() const { return packets_.flightgear(); }
  const SimPackets& streams() const { return packets_; }

 private:
  UdpSocket socket_;
  SimPackets packets_;
};

}  // namespace glidepanel
