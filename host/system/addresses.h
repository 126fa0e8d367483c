// This machine on the network: its IPv4 addresses and its name, for checking
// the address the server is asked to listen on, for the addresses it prints
// for a tablet, and for finding the socket of one of its connections.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

struct MachineAddresses {
  std::vector<std::string> addresses;  // IPv4, of the interfaces that are up, loopback ones included
  std::string hostname;                // empty when the system has none
};

MachineAddresses ReadMachineAddresses();

// `text` as an IPv4 address in its usual form ("127.0.0.1"), or nothing when
// it is not one ("999.1.1.1", "256.0.0.0", "1.2.3", a name).
std::optional<std::string> CanonicalIPv4(std::string_view text);
bool IsLoopbackIPv4(std::string_view canonical);

// The descriptor of this process's TCP connection from `peer_ip`:`peer_port`
// to its own `local_port`, or -1. For a library that keeps its sockets to
// itself, when a connection must be cut from outside.
int FindConnectionSocket(std::string_view peer_ip, int peer_port, int local_port);

}  // namespace glidepanel
