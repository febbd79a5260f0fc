/*
 * Serves HTTP on a loopback socket from one background thread. The constructor listens before it
 * starts that thread, so a client may connect as soon as the object exists. The thread takes one
 * connection at a time and either holds it open unanswered, or reads one request, records it under
 * the lock and sends the fixed answer. The destructor wakes the thread through a pipe and joins it
 * before closing the listener, the pipe and the held connections.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

LoopbackPeer::LoopbackPeer(Mode m, std::string body, int code)
    : mode(m), answerBody(std::move(body)), status(code) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || pipe(wake) != 0)
        throw std::runtime_error("loopback peer: no socket");
    port = ntohs(address.sin_port);
    thread = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
    (void)!write(wake[1], "x", 1);
    thread.join();
    for (int c : held)
        close(c);
    close(listener);
    close(wake[0]);
    close(wake[1]);
}

std::vector<LoopbackPeer::Received> LoopbackPeer::Requests() const {
    std::lock_guard<std::mutex> guard(lock);
    return received;
}

void LoopbackPeer::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // The wake-up is checked before accept, so a connection still waiting is not taken during
        // shutdown.
        if (fds[1].revents) return;
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        ++accepted;
        if (mode == Mode::Silent)
            held.push_back(connection);
        else
            Answer(connection);
    }
}

void LoopbackPeer::Answer(int connection) {
    std::string data;
    char buffer[4096];
    size_t headerEnd = std::string::npos, length = 0;
    while (true) {
        pollfd p{connection, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, size_t(n));
        // Searching all the data so far also finds a blank line that was split between two reads.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = data.substr(0, headerEnd);
            for (const char* name : {"Content-Length: ", "content-length: "})
                if (size_t at = head.find(name); at != std::string::npos)
                    length = std::strtoul(head.c_str() + at + std::string(name).size(), nullptr, 10);
        }
        // Headers ending at 100 with a Content-Length of 20 make the request complete at 124
        // bytes. Without that header length stays 0 and the blank line ends the request.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
    }
    if (headerEnd != std::string::npos) {
        Received r;
        const size_t lineEnd = data.find("\r\n");
        r.requestLine = data.substr(0, lineEnd);
        r.headers = data.substr(lineEnd + 2, headerEnd - lineEnd - 2);
        r.body = data.substr(headerEnd + 4);
        // The request is recorded before the answer is written, so a client that has its answer
        // finds the request in Requests().
        std::lock_guard<std::mutex> guard(lock);
        received.push_back(std::move(r));
    }
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Type: application/json\r\n" +
        "Content-Length: " + std::to_string(answerBody.size()) + "\r\nConnection: close\r\n\r\n" + answerBody;
    (void)!write(connection, answer.data(), answer.size());
    close(connection);
}
