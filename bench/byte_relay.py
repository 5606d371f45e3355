#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that stands for a distant link to a media server.

    byte_relay.py UPSTREAM_PORT STATUS_FILE [--rate BYTES_PER_SECOND]

Every connection it accepts is relayed to 127.0.0.1:UPSTREAM_PORT. What the
server sends is passed on at most RATE bytes a second (default 5,000,000),
read from the server only as fast as it is passed on, so that the server sees
the pace of a slow network; what the client sends goes through at once. The
relay prints "port N" once it listens. Whenever a connection opens or closes
it rewrites STATUS_FILE with one line: the connections open, those closed, the
bytes passed on to clients over the closed ones, and the most over one of them.
"""

import argparse
import os
import socket
import threading
import time

CHUNK = 16 * 1024


class Counter:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.path = path
        self.bytes = 0
        self.closed_connections = 0
        self.largest = 0
        self.open = 0
        self.write()

    def write(self):
        with open(self.path + ".new", "w") as file:
            file.write("%d %d %d %d\n" % (self.open, self.closed_connections, self.bytes, self.largest))
        os.replace(self.path + ".new", self.path)

    def opened(self):
        with self.lock:
            self.open += 1
            self.write()

    def closed(self, sent):
        with self.lock:
            self.bytes += sent
            self.largest = max(self.largest, sent)
            self.closed_connections += 1
            self.open -= 1
            self.write()


def shut_down(*socks):
    """Ends both directions of each socket, whichever has gone already."""
    for sock in socks:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def client_to_server(client, server):
    try:
        while True:
            data = client.recv(CHUNK)
            if not data:
                break
            server.sendall(data)
    except OSError:
        pass
    # The client has gone: so does the server's side.
    shut_down(server, client)


def server_to_client(client, server, rate):
    """Passes the server's bytes on at `rate`; returns how many arrived."""
    sent = 0
    started = time.monotonic()
    try:
        while True:
            data = server.recv(CHUNK)
            if not data:
                break
            client.sendall(data)
            sent += len(data)
            ahead = sent / rate - (time.monotonic() - started)
            if ahead > 0:
                time.sleep(ahead)
    except OSError:
        pass
    shut_down(server, client)
    return sent


def relay(client, upstream_port, rate, counter):
    try:
        server = socket.create_connection(("127.0.0.1", upstream_port))
    except OSError:
        client.close()
        counter.closed(0)
        return
    upstream = threading.Thread(target=client_to_server, args=(client, server), daemon=True)
    upstream.start()
    sent = server_to_client(client, server, rate)
    upstream.join()
    client.close()
    server.close()
    counter.closed(sent)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("upstream_port", type=int)
    parser.add_argument("status_file")
    parser.add_argument("--rate", type=int, default=5_000_000)
    args = parser.parse_args()

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    counter = Counter(args.status_file)
    print("port %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        counter.opened()
        threading.Thread(target=relay, args=(client, args.upstream_port, args.rate, counter),
                         daemon=True).start()


if __name__ == "__main__":
    main()
