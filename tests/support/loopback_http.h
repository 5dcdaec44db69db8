// A small HTTP server on the loopback interface for download tests: it serves
// the files it is given (anything else answers 404) and records each request's
// path and Authorization header. One request per connection.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bq_test {

// Answers HTTP requests from a background thread while the test's own thread supplies files and
// looks at what was asked. The constructor opens the listening socket and starts the thread, which
// takes connections one at a time until the destructor stops it. The files and the recorded
// requests are shared by the two threads and are touched only under the mutex, so files can be
// added or replaced while the server runs.
class LoopbackHttp {
 public:
  struct Request {
    std::string path;
    std::string authorization;
  };

  LoopbackHttp() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several servers can run side by side;
    // getsockname below reads back which one it chose.
    addr.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(listener_, 8);
    socklen_t len = sizeof(addr);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last: the socket already listens and the port is known, so a client may connect as
    // soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackHttp() {
    stopping_ = true;
    // Wakes the thread if it is blocked in accept, which then fails and ends its loop. The join
    // must come before the members the thread uses are destroyed.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  // "127.0.0.1:<port>"
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  void serveFile(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = body;
  }

  // Returns a copy, which later requests do not change.
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) break;
      answer(client);
      close(client);
    }
  }

  void answer(int client) {
    std::string head;
    char buffer[1024];
    // The head may arrive in several pieces, so it is collected up to the blank line that ends it.
    // A client that closes earlier gets no answer and is not recorded.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      head.append(buffer, n);
    }
    Request request;
    // The path lies between the first two spaces: in "GET /a.zip HTTP/1.1" it starts at 4, the
    // next space is at 10, so 6 characters are taken.
    size_t start = head.find(' ') + 1;
    request.path = head.substr(start, head.find(' ', start) - start);
    size_t auth = head.find("\r\nAuthorization: ");
    if (auth != std::string::npos) {
      // 17 is the length of the searched text, its leading line break included. The match is
      // case-sensitive, and without the header the field stays empty.
      size_t value = auth + 17;
      request.authorization = head.substr(value, head.find("\r\n", value) - value);
    }
    std::string body, status = "404 Not Found";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the reply is sent, so a client that has its answer finds its request in
      // the list.
      requests_.push_back(request);
      auto found = files_.find(request.path);
      if (found != files_.end()) {
        body = found->second;
        status = "200 OK";
      } else {
        body = "<html>not here</html>";
      }
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
    for (size_t sent = 0; sent < reply.size();) {
      // send may take only part of the reply, hence the loop. MSG_NOSIGNAL makes a connection
      // closed by the client an error here instead of a SIGPIPE that would end the test program.
      ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += n;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::vector<Request> requests_;
};

}  // namespace bq_test
