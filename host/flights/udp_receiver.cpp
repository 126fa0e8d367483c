/*
 * Drains waiting datagrams into the parsers, stopping at the per-frame cap or once the socket
 * holds none.
 */
#include "udp_receiver.h"

namespace glidepanel {

std::size_t UdpReceiver::Poll(std::int64_t now_ms, std::size_t max_datagrams) {
  std::size_t read = 0;
  for (; read < max_datagrams; ++read) {
    const auto datagram = socket_.Receive();
    if (!datagram) break;
    packets_.Take(*datagram, now_ms);
  }
  return read;
}

}  // namespace glidepanel
