// Where the live server listens and what it answers to, from --bind and
// --lan and this machine's addresses. On loopback (the default) only this
// machine's browsers reach it, and no token is needed; with --lan it listens
// on every interface, or on one address of this machine with --bind, and every
// request needs the access token. The addresses printed for a tablet are the
// machine's real ones, never 0.0.0.0, which no browser can open.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "addresses.h"

namespace glidepanel {

// An address the server cannot or must not listen on; the message says why,
// plainly, for the command line.
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Listening {
  std::string address;              // what to bind: one address, or "0.0.0.0"
  std::vector<std::string> names;   // what a browser may call this server (the Host it sends)
  std::vector<std::string> shown;   // addresses to print for a browser, the best first
  bool needs_token = false;
};

// `bind` as given (default "127.0.0.1"); `lan` for --lan. Throws ListenError.
Listening PlanListening(const std::string& bind, bool lan, const MachineAddresses& machine);

}  // namespace glidepanel
