/*
 * Runs one Python http.server child on a free loopback port, keeping its pid, folder and port in
 * file-level state that pageAddress, stopServing and answers share. pageAddress reuses the server
 * while it still runs for the same folder; otherwise it kills it, picks a new port and waits until
 * that port accepts a connection. stopServing kills it and forgets the folder, so the next
 * pageAddress starts afresh.
 */
#include "tools/xharness/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tools/xharness/subprocess.h"

namespace browser {
namespace {

constexpr int32_t SERVER_START_MS = 5000;

pid_t serverPid = -1;
std::string servedFolder;
int32_t serverPort = 0;

// Binding to port 0 lets the kernel choose a port, read back with getsockname; 0 is returned on
// any failure, which startServer reports as no free port.
int32_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int32_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// A completed TCP connect means something accepts on the port; the connection is closed at once.
bool listening(int32_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool startServer(const std::string& folder, std::string& error) {
    int32_t status = 0;
    // A server that has not yet ended and serves the same folder is kept, with its port unchanged.
    if (serverPid > 0 && !subprocess::reaped(serverPid, status)) {
        if (folder == servedFolder) {
            return true;
        }
        subprocess::killAndReap(serverPid, SIGKILL, SERVER_START_MS);
    }
    servedFolder = folder;
    serverPort = freePort();
    if (serverPort == 0) {
        error = "no free port on 127.0.0.1";
        return false;
    }
    serverPid = subprocess::spawn({"python3", "-m", "http.server", std::to_string(serverPort),
                                   "--bind", "127.0.0.1", "--directory", folder},
                                  subprocess::environmentWith(nullptr));
    // awaitReady repeats this connect test up to SERVER_START_MS.
    const auto answers = [] { return listening(serverPort); };
    if (!subprocess::awaitReady(serverPid, answers, SERVER_START_MS)) {
        error = "the page's server did not start";
        return false;
    }
    return true;
}

}  // namespace

std::string pageAddress(const std::string& folder, const std::string& page, std::string& error) {
    if (!startServer(folder, error)) {
        return "";
    }
    return "http://127.0.0.1:" + std::to_string(serverPort) + page;
}

void stopServing() {
    if (serverPid > 0) {
        subprocess::killAndReap(serverPid, SIGKILL, SERVER_START_MS);
        serverPid = -1;
    }
    servedFolder.clear();
}

bool answers(const std::string& address) {
    // http://127.0.0.1:<port>/<page>
    const size_t colon = address.find(':', address.find("//"));
    return colon != std::string::npos && listening(std::atoi(address.c_str() + colon + 1));
}

}  // namespace browser
