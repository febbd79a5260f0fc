#pragma once
// A real HTTP peer on a free loopback port, small enough to show what the client sends and to
// behave in ways a well-run service never does: it either answers every request with one
// fixed answer, recording what came, or accepts connections and never says a word.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackPeer {
  public:
    enum class Mode { Answer, Silent };

    struct Received {
        std::string requestLine; // "POST /api.php HTTP/1.1"
        std::string headers;
        std::string body;
    };

    explicit LoopbackPeer(Mode mode, std::string answerBody = "{\"status\":\"ok\"}", int status = 200);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int Port() const { return port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::vector<Received> Requests() const;
    int Accepted() const { return accepted.load(); }

  private:
    void Serve();
    void Answer(int connection);

    Mode mode;
    std::string answerBody;
    int status;
    int listener = -1;
    int wake[2] = {-1, -1};
    int port = 0;
    std::atomic<int> accepted{0};
    std::vector<int> held; // Silent: connections kept open, unanswered
    mutable std::mutex lock;
    std::vector<Received> received;
    std::thread thread;
};
