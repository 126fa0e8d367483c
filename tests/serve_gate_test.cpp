// The live server against a hostile browser and network, on loopback: what
// another site's page, a rebinding name, a client without the token, a slow
// or greedy connection can and cannot do. Each request goes over a plain
// socket, so headers a browser would add (Origin, Host) are set by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "access_token.h"
#include "listening.h"
#include "server.h"
#include "session.h"
#include "temporary_folder.h"

namespace glidepanel {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void SendAll(int fd, std::string_view bytes) {
  // MSG_NOSIGNAL makes a send to a peer that has already closed return an error instead of raising
  // SIGPIPE, which would end the test process. The EXPECT then records the short or failed write.
  EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// What arrives within `timeout_ms`, until the peer closes or `enough` says so.
std::string Receive(int fd, int timeout_ms, const std::function<bool(const std::string&)>& enough = {}) {
  std::string got;
  // The deadline is fixed once, and each poll waits only the milliseconds left. However many
  // chunks arrive, the whole read stays within timeout_ms.
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd wait{fd, POLLIN, 0};
    // Reading stops when no time is left or poll reports a timeout or an error.
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A return of 0 (the peer closed) or an error ends the read with what has arrived so far.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    if (enough && enough(got)) break;
  }
  return got;
}

// A status of 0 means no status line could be read, for example when the server closed without
// answering.
struct Reply {
  int status = 0;
  std::string head, body;
};

Reply Parse(const std::string& raw) {
  Reply reply;
  // The three status digits sit after "HTTP/1.1 ". For "HTTP/1.1 421 ...", substr(9, 3) is "421".
  // A reply of 12 bytes or fewer keeps status 0.
  if (raw.size() > 12) reply.status = std::stoi(raw.substr(9, 3));
  // Without a blank line, end is npos, so head takes the whole text and body stays empty.
  const auto end = raw.find("\r\n\r\n");
  reply.head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  return reply;
}

// One request with exactly these header lines (each ending in \r\n).
Reply Exchange(int port, const std::string& method, const std::string& path, const std::string& headers,
               const std::string& body = {}) {
  const int fd = Connect(port);
  // Sends the request line, exactly the caller's header lines, the blank line and the body.
  // Nothing is added, so a case can send no Host, two Content-Lengths or a length that does not
  // match its body.
  SendAll(fd, method + " " + path + " HTTP/1.1\r\n" + headers + "\r\n" + body);
  // Content-Length is not read here. The reply ends when the server closes the connection or after
  // 5 s.
  const Reply reply = Parse(Receive(fd, 5000));
  close(fd);
  return reply;
}

std::string Json(const std::string& body) {
  // The length is the body's byte count. For {"61": 250} that is 11, giving "Content-Length: 11".
  return "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
}

// These are the fixed handshake headers of a WebSocket upgrade. Callers add Host, Origin or
// Cookie, and only the answer's status is examined.
constexpr const char* kUpgrade =
    "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// A WebSocket opened by hand; the status of the upgrade's answer.
int OpenSocket(int port, const std::string& headers, int& fd) {
  // fd is returned through the parameter even when the upgrade is refused, so the caller keeps a
  // 101 connection open and always closes the socket itself.
  fd = Connect(port);
  SendAll(fd, "GET /live HTTP/1.1\r\n" + std::string(kUpgrade) + headers + "\r\n");
  // Reading stops at the end of the answer's head. After a 101 the server keeps the connection
  // open, so waiting for a close would use the full 5 s.
  const std::string head = Receive(fd, 5000, [](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; });
  return Parse(head).status;
}

// One text frame from a client: masked as a browser masks (or not).
std::string ClientFrame(const std::string& text, bool masked = true) {
  // The first byte 0x81 is the WebSocket FIN bit with opcode 1, a text frame.
  std::string frame = "\x81";
  const char mask_bit = masked ? '\x80' : '\0';
  // A length below 126 fits in the low 7 bits of the second byte. A longer one is marked 126 and
  // follows as 16 bits, big-endian: 3000 bytes gives 126, 0x0B, 0xB8.
  if (text.size() < 126) {
    frame += static_cast<char>(mask_bit | static_cast<char>(text.size()));
  } else {
    frame += static_cast<char>(mask_bit | 126);
    frame += static_cast<char>(text.size() >> 8);
    frame += static_cast<char>(text.size() & 0xFF);
  }
  // With the mask bit set, the four mask bytes follow the length, and each payload byte is XORed
  // with mask[i % 4].
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) frame.append(mask, 4);
  for (std::size_t i = 0; i < text.size(); ++i) frame += masked ? static_cast<char>(text[i] ^ mask[i % 4]) : text[i];
  return frame;
}

// Polls in 50 ms slices until the deadline and discards any data that arrives. Only recv returning
// 0 or an error counts as closed, so a peer that keeps sending is never reported closed.
bool ClosedWithin(int fd, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 50) > 0) {
      char buffer[65536];
      if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    }
  }
  return false;
}

// Members are built in declaration order, so port_ is read only after server_ exists. host_ and
// origin_ then name that same port as the page's own address.
class GateTest : public ::testing::Test {
 protected:
  LiveSession session_{SessionOptions{}, 0};
  LiveServer server_{session_, ServerOptions{}, 0};
  int port_ = server_.Port();
  std::string host_ = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::string origin_ = "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n";

  // Reads variable 61 from /api/state. The cases below check it stays 0, which shows that a
  // refused request changed nothing.
  double Airspeed() {
    return json::parse(Exchange(port_, "GET", "/api/state", host_).body)["variables"]["61"].get<double>();
  }
};

// Another site's page, a rebinding name and a hand-made request all try to set
// the airspeed; only our own page's JSON request may.
TEST_F(GateTest, OnlyOurOwnPageMayAct) {
  const std::string set = "{\"61\": 250}";
  struct Case {
    const char* what;
    std::string method, headers, body;
    int status;
  };
  // Each case expects its status: 421 for a Host that is not this server's address and port, 403
  // for a foreign Origin, 415 for a body type other than JSON, and 400 for framing the server
  // refuses. A declared length of 2,000,000,000 bytes gets 413 though only one byte follows.
  const Case cases[] = {
      {"a rebinding name", "POST", "Host: evil.example:" + std::to_string(port_) + "\r\n" + Json(set), set, 421},
      {"no Host at all", "POST", Json(set), set, 421},
      {"our name on another port", "GET", "Host: 127.0.0.1:1\r\n", "", 421},
      {"another site's page", "POST", host_ + "Origin: http://evil.example\r\n" + Json(set), set, 403},
      {"another port of loopback", "POST", host_ + "Origin: http://127.0.0.1:1\r\n" + Json(set), set, 403},
      {"a text/plain POST (no preflight)", "POST",
       host_ + "Content-Type: text/plain\r\nContent-Length: " + std::to_string(set.size()) + "\r\n", set, 415},
      {"a form POST", "POST", host_ + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n",
       "61=25", 415},
      {"the preflight", "OPTIONS",
       host_ + "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n", "", 403},
      {"our own preflight", "OPTIONS", host_ + origin_ + "Access-Control-Request-Method: POST\r\n", "", 405},
      {"two Content-Lengths", "POST", host_ + Json(set) + "Content-Length: 2\r\n", set, 400},
      {"a chunked body", "POST", host_ + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
       "b\r\n{\"61\": 250}\r\n0\r\n\r\n", 400},
      {"a body declared huge", "POST",
       host_ + "Content-Type: application/json\r\nContent-Length: 2000000000\r\n", "{", 413},
  };
  ASSERT_EQ(Airspeed(), 0.0);
  for (const Case& c : cases) {
    const Reply reply = Exchange(port_, c.method, "/api/variables", c.headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << "\n" << reply.head;
    // No answer, refused or not, carries an Access-Control-Allow header, so no other origin is
    // granted reading.
    EXPECT_EQ(reply.head.find("Access-Control-Allow"), std::string::npos) << c.what;
    EXPECT_EQ(Airspeed(), 0.0) << c.what;
  }
  const Reply own = Exchange(port_, "POST", "/api/variables", host_ + origin_ + Json(set), set);
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(Airspeed(), 250.0);
  for (const char* header : {"Content-Security-Policy: frame-ancestors 'none'", "X-Content-Type-Options: nosniff"})
    EXPECT_NE(own.head.find(header), std::string::npos) << header << "\n" << own.head;
}

TEST_F(GateTest, OnlyOurOwnPageMayWatch) {
  const struct {
    const char* what;
    std::string headers;
    int status;
  } cases[] = {
      {"another site's page", host_ + "Origin: http://evil.example\r\n", 403},
      {"a rebinding name", "Host: evil.example\r\n" + origin_, 421},
      {"our own page", host_ + origin_, 101},
  };
  for (const auto& c : cases) {
    int fd = -1;
    // OpenSocket has assigned fd whatever the status, so each socket is closed here.
    EXPECT_EQ(OpenSocket(port_, c.headers, fd), c.status) << c.what;
    close(fd);
  }
}

// The limit holds when upgrades arrive all at once, and the API still answers.
TEST_F(GateTest, ViewersAreCountedWhereTheyAreAccepted) {
  // 45 upgrades start from 45 threads at once. Each thread writes only its own slot of fds, which
  // is never resized, and the shared count is atomic.
  std::vector<int> fds(45, -1);
  std::vector<std::thread> openers;
  std::atomic<int> accepted = 0;
  for (int& fd : fds)
    openers.emplace_back([&] { accepted += OpenSocket(port_, host_ + origin_, fd) == 101 ? 1 : 0; });
  for (std::thread& opener : openers) opener.join();
  // Under load, between one and kMaxViewers upgrades may succeed, never more.
  EXPECT_LE(accepted.load(), static_cast<int>(LiveServer::kMaxViewers));
  EXPECT_GT(accepted.load(), 0);
  // With the accepted viewers still open, the plain API must still answer within a second.
  const auto asked = Clock::now();
  EXPECT_EQ(Exchange(port_, "GET", "/api/state", host_).status, 200);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  for (const int fd : fds) close(fd);
}

// A viewer that takes its pictures but never says it drew them is cut off
// once it has owed an answer for five seconds; a message longer than any a
// viewer sends closes the connection at once.
TEST_F(GateTest, SilentAndGreedyViewersAreClosed) {
  int silent = -1, greedy = -1, polite = -1;
  ASSERT_EQ(OpenSocket(port_, host_ + origin_, silent), 101);
  ASSERT_EQ(OpenSocket(port_, host_ + origin_, greedy), 101);
  ASSERT_EQ(OpenSocket(port_, host_ + origin_, polite), 101);
  // The payload is one byte over kMaxViewerMessage.
  SendAll(greedy, ClientFrame(std::string(LiveServer::kMaxViewerMessage + 1, ' ')));
  EXPECT_TRUE(ClosedWithin(greedy, 2000));
  // This hover, padded with 3000 spaces, is still answered: the error about a point outside comes
  // back on the open connection instead of a close.
  SendAll(polite, ClientFrame("{\"x\": " + std::string(3000, ' ') + "1e9, \"y\": 0, \"action\": \"hover\"}"));
  EXPECT_NE(Receive(polite, 2000, [](const std::string& got) { return got.find("outside") != std::string::npos; })
                .find("outside"),
            std::string::npos);
  // Frames keep coming (the flight plays); the silent viewer never answers.
  // The server's time is what counts, passed in faster than the clock.
  std::uint64_t t = 0;
  bool closed = false;
  // The server is given 100 ms more per Tick, with a 20 ms look for a close after each. The loop
  // gives up at 8000 ms, so a close must come between kDrawnTimeoutMs and one second after it.
  while (!closed && t < 8000) {
    server_.Tick(t += 100);
    closed = ClosedWithin(silent, 20);
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(t, LiveServer::kDrawnTimeoutMs);
  EXPECT_LE(t, LiveServer::kDrawnTimeoutMs + 1000);
  for (const int fd : {silent, greedy, polite}) close(fd);
}

TEST_F(GateTest, ASlowBodyIsCutOff) {
  const int fd = Connect(port_);
  // The head declares 100 body bytes, and the body then trickles in one byte per round.
  SendAll(fd, "POST /api/variables HTTP/1.1\r\n" + host_ + "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n");
  const auto start = Clock::now();
  std::string reply;
  // Each round waits up to 200 ms, so 40 rounds span about 8 s. The 4 s bound below therefore
  // needs the server to answer well before the body could be complete.
  for (int i = 0; i < 40 && reply.empty(); ++i) {
    send(fd, " ", 1, MSG_NOSIGNAL);
    reply = Receive(fd, 200);
  }
  EXPECT_EQ(Parse(reply).status, 413);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_TRUE(ClosedWithin(fd, 1000));
  close(fd);
}

// Reachable beyond loopback (listening everywhere), every request needs the
// token: in the address once, then the cookie it leaves, or a bearer header.
TEST(GateToken, EveryRequestNeedsTheToken) {
  LiveSession session{SessionOptions{}, 0};
  ServerOptions options;
  options.bind = "0.0.0.0";
  options.token = std::string(40, 'a');
  LiveServer server{session, options, 0};
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  // The wrong token differs from the right one only in its last character and has the same length.
  const std::string right = options.token, wrong = std::string(39, 'a') + "b";
  const struct {
    const char* what;
    std::string path, headers;
    int status;
  } cases[] = {
      {"no token", "/api/state", host, 401},
      {"no token, the page", "/", host, 401},
      {"a wrong token in the address", "/api/state?token=" + wrong, host, 401},
      {"a wrong bearer", "/api/state", host + "Authorization: Bearer " + wrong + "\r\n", 401},
      {"a wrong cookie", "/api/state", host + "Cookie: glidepanel_token=" + wrong + "\r\n", 401},
      {"a bearer", "/api/state", host + "Authorization: Bearer " + right + "\r\n", 200},
      {"the cookie", "/api/state", host + "Cookie: a=b; glidepanel_token=" + right + "\r\n", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(Exchange(server.Port(), "GET", c.path, c.headers).status, c.status) << c.what;
  // A token in the address is answered with 303 to the same address with the token removed and
  // other parameters kept.
  const Reply opened = Exchange(server.Port(), "GET", "/cockpit?window=2&token=" + right, host);
  EXPECT_EQ(opened.status, 303);
  // The cookie that follows is HttpOnly and SameSite=Strict, and later requests carry it instead
  // of the token.
  EXPECT_NE(opened.head.find("Location: /cockpit?window=2\r\n"), std::string::npos) << opened.head;
  EXPECT_NE(opened.head.find("Set-Cookie: glidepanel_token=" + right + "; HttpOnly; SameSite=Strict"),
            std::string::npos)
      << opened.head;
  int fd = -1;
  // The WebSocket upgrade is gated the same way: 401 without the cookie, 101 with it.
  EXPECT_EQ(OpenSocket(server.Port(), host, fd), 401);
  close(fd);
  EXPECT_EQ(OpenSocket(server.Port(), host + "Cookie: glidepanel_token=" + right + "\r\n", fd), 101);
  close(fd);
}

// One HTTPS request, the certificate taken as it is (it is our own, made here).
int HttpsStatus(int port, const std::string& path) {
  // The context is declared first, so the SSL object, destroyed first, is freed before the context
  // it came from. Verification is left at OpenSSL's default.
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
  const int fd = Connect(port);
  SSL_set_fd(ssl.get(), fd);
  std::string reply;
  // If the handshake fails, reply stays empty and Parse gives status 0.
  if (SSL_connect(ssl.get()) == 1) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    SSL_write(ssl.get(), request.data(), static_cast<int>(request.size()));
    char buffer[256];
    // A single read of up to 256 bytes is enough for the status line. The rest of the answer is
    // left unread.
    const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
    if (got > 0) reply.assign(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return Parse(reply).status;
}

TEST(GateTls, ServesHttpsWithTheGivenCertificateAndKey) {
  const TemporaryFolder folder(std::filesystem::temp_directory_path(), "glidepanel-tls.");
  const auto cert = folder.Path() / "cert.pem", key = folder.Path() / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
                           key.string() + " -out " + cert.string() + " 2>/dev/null";
  // Makes a self-signed certificate and an unencrypted key in the temporary folder with the
  // openssl command. ASSERT stops the test if the command fails.
  ASSERT_EQ(std::system(make.c_str()), 0);
  LiveSession session{SessionOptions{}, 0};
  ServerOptions options;
  options.tls_cert = cert;
  options.tls_key = key;
  {
    // The braces end this server's life before the second one is tried with the same session.
    LiveServer server{session, options, 0};
    EXPECT_EQ(HttpsStatus(server.Port(), "/api/state"), 200);
    EXPECT_EQ(HttpsStatus(server.Port(), "/api/state"), 200);  // and the server is still there
  }
  // The certificate file stands where the key should be. Construction is expected to throw a
  // runtime_error naming that path.
  options.tls_key = cert;  // a certificate where the key should be
  try {
    LiveServer server{session, options, 0};
    ADD_FAILURE() << "a server started without its key";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(cert.string()), std::string::npos) << error.what();
  }
}

TEST(GateToken, IsKeptMadeAndReplacedTheSafeWay) {
  const TemporaryFolder folder(std::filesystem::temp_directory_path(), "glidepanel-token.");
  const auto file = folder.Path() / kTokenFile;
  const std::string first = LoadOrMakeToken(file, false);
  EXPECT_EQ(first.size(), 40u);
  EXPECT_EQ(LoadOrMakeToken(file, false), first);  // a restart keeps the bookmark working
  // Only the owner may read and write the token file; no other permission bit is set.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string second = LoadOrMakeToken(file, true);
  EXPECT_NE(second, first);
  EXPECT_EQ(LoadOrMakeToken(file, false), second);
  // A file holding text that is not a token is refused with runtime_error.
  std::ofstream(file) << "not a token\n";
  EXPECT_THROW(LoadOrMakeToken(file, false), std::runtime_error);
  std::filesystem::remove(file);
  // A folder where the token file goes is refused as well. The folder's single entry afterwards
  // shows no other file was left behind.
  std::filesystem::create_directory(file);
  EXPECT_THROW(LoadOrMakeToken(file, false), std::runtime_error);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);  // no partial file left
}

TEST(Listening, AddressesAreThisMachinesAndSaidPlainly) {
  // The machine's own addresses, loopback included, followed by its host name.
  const MachineAddresses machine{{"127.0.0.1", "192.168.1.20", "10.0.0.5"}, "hangar"};
  const struct {
    std::string bind;
    bool lan;
    std::string address;             // empty: refused
    std::vector<std::string> shown;
    bool token;
  } cases[] = {
      {"127.0.0.1", false, "127.0.0.1", {"127.0.0.1"}, false},
      {"127.0.0.1", true, "0.0.0.0", {"192.168.1.20", "10.0.0.5"}, true},
      {"0.0.0.0", false, "0.0.0.0", {"192.168.1.20", "10.0.0.5"}, true},
      {"192.168.1.20", false, "192.168.1.20", {"192.168.1.20"}, true},
      {"192.168.1.20", true, "192.168.1.20", {"192.168.1.20"}, true},
      {"999.1.1.1", false, "", {}, false},
      {"256.0.0.0", false, "", {}, false},
      {"1.2.3", false, "", {}, false},
      {"hangar", false, "", {}, false},
      {"192.168.1.21", false, "", {}, false},  // not this machine's
      {"127.0.0.2", true, "", {}, false},      // loopback cannot reach a tablet
  };
  for (const auto& c : cases) {
    if (c.address.empty()) {
      EXPECT_THROW(PlanListening(c.bind, c.lan, machine), ListenError) << c.bind;
      continue;
    }
    const Listening plan = PlanListening(c.bind, c.lan, machine);
    EXPECT_EQ(plan.address, c.address) << c.bind;
    EXPECT_EQ(plan.shown, c.shown) << c.bind;
    EXPECT_EQ(plan.needs_token, c.token) << c.bind;
  }
  // A LAN plan accepts as names loopback, localhost, each address of the machine, its host name
  // and that name with .local.
  const Listening lan = PlanListening("127.0.0.1", true, machine);
  for (const char* name : {"127.0.0.1", "localhost", "192.168.1.20", "hangar", "hangar.local"})
    EXPECT_NE(std::find(lan.names.begin(), lan.names.end(), name), lan.names.end()) << name;
}

}  // namespace
}  // namespace glidepanel
