#!/usr/bin/python3
"""A loopback HTTP server for the tests of the HTTP client and the size probe.

Listens on 127.0.0.1 on a free port and prints "port N" on standard output.
Standard input is its control channel: the line "requests" answers with one
line per request received so far (connection number, method, target and the
header fields, separated by tabs) and a line "end"; end of input stops it.
With --tls DIR it speaks https with a self-signed certificate for 127.0.0.1,
written by openssl to DIR/cert.pem.

Routes:
  /text/ANY?body=B               200 with body B (default "hello"), kept alive
  /gzip                          200 with a gzip-encoded body if gzip is accepted
  /chunked                       200 with a chunked body, no Content-Length
  /respond?status=S&header=N:V   status S, the header lines given (repeatable)
          &body=B                as sent, body B; the connection is closed after
  /redirect/N/REST?Q              302 to /redirect/N-1/REST?Q, and at 1 to /REST?Q
  /redirect-to?location=L        302 to L; 200 with body "hello" without location
  /silent                        never answers
  /slow-head                     a status line, then a header line every 100 ms, forever
  /stall-body                    head with Content-Length 1000, 10 bytes, then silence
  /broken                        head with Content-Length 1000, 10 bytes, then closes
  /trickle                       Content-Length 48000000, 1000 bytes every 20 ms
  /no-status-line                a body without status line or header (HTTP/0.9)
  /zeros?size=N&gzip=1           N zero bytes (or size=endless), chunked, as fast as
                                 they go; gzip-encoded with gzip=1 (a gzip bomb)
"""

import argparse
import gzip
import http.server
import itertools
import os
import select
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

# The request recorder is shared with the demo archive.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo"))
from request_recorder import RecordingHandler, serve_control_channel  # noqa: E402

QUIET_WAIT_SECONDS = 60
TRICKLE_LENGTH = 48000000


class Handler(RecordingHandler, http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.record_request()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path.startswith("/text/"):
            self.send_body(200, query.get("body", ["hello"])[0].encode())
        elif path == "/gzip":
            self.send_gzip()
        elif path == "/chunked":
            self.send_chunked([b"chunk one, ", b"chunk two, ", b"chunk three"])
        elif path == "/respond":
            self.send_raw(query)
        elif path.startswith("/redirect/"):
            self.send_redirect_step(path, url.query)
        elif path == "/redirect-to" and "location" in query:
            self.send_redirect(query["location"][0])
        elif path == "/redirect-to":
            self.send_body(200, b"hello")
        elif path == "/silent":
            self.wait_for_client_to_leave()
        elif path == "/slow-head":
            self.send_endless_head()
        elif path == "/stall-body":
            self.send_partial_body()
            self.wait_for_client_to_leave()
        elif path == "/broken":
            self.send_partial_body()
            self.close_connection = True
        elif path == "/trickle":
            self.send_trickle()
        elif path == "/zeros":
            self.send_zeros(query.get("size", ["0"])[0], query.get("gzip", ["0"])[0] == "1")
        elif path == "/no-status-line":
            self.wfile.write(b"just a body\n")
            self.close_connection = True
        else:
            self.send_body(404, b"no such route")

    def send_body(self, status, body, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_gzip(self):
        body = b"a body that travelled gzip-encoded"
        if "gzip" in self.headers.get("Accept-Encoding", ""):
            self.send_body(200, gzip.compress(body), [("Content-Encoding", "gzip")])
        else:
            self.send_body(200, body)

    def send_chunked(self, chunks):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for chunk in chunks:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")

    def send_raw(self, query):
        self.send_response_only(int(query.get("status", ["200"])[0]))
        for header in query.get("header", []):
            name, _, value = header.partition(":")
            self.send_header(name, value.strip(" "))
        self.end_headers()
        self.wfile.write(query.get("body", [""])[0].encode())
        self.close_connection = True

    def send_redirect_step(self, path, query):
        _, _, hops, rest = path.split("/", 3)
        hops = int(hops)
        location = "/redirect/%d/%s" % (hops - 1, rest) if hops > 1 else "/" + rest
        self.send_redirect(location + ("?" + query if query else ""))

    def send_redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_endless_head(self):
        self.send_response(200)
        self.flush_headers()
        try:
            for number in itertools.count():
                self.wfile.write(b"X-Still-Coming: %d\r\n" % number)
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass
        self.close_connection = True

    def send_partial_body(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"x" * 10)
        self.wfile.flush()

    def send_trickle(self):
        self.send_response(200)
        self.send_header("Content-Length", str(TRICKLE_LENGTH))
        self.end_headers()
        self.wfile.flush()
        sent = 0
        try:
            while sent < TRICKLE_LENGTH:
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
                sent += 1000
                time.sleep(0.02)
        except OSError:
            pass
        self.close_connection = True

    def send_zeros(self, size, compress):
        self.send_response(200)
        if compress:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            if size == "endless":
                self.send_endless_zeros(compress)
                return
            compressor = zlib.compressobj(9, zlib.DEFLATED, 31) if compress else None
            block = bytes(1 << 20)
            left = int(size)
            while left > 0:
                part = block[:min(left, len(block))]
                left -= len(part)
                self.send_chunk(compressor.compress(part) if compressor else part)
            if compressor:
                self.send_chunk(compressor.flush())
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass
        self.close_connection = True

    def send_endless_zeros(self, compress):
        # After a full flush the compressor starts afresh, so the bytes for one
        # more MiB of zeros are the same every time: the stream goes out as fast
        # as the network takes it, and a reader must undo about 1000 times as
        # much as it receives.
        block = bytes(1 << 20)
        if compress:
            compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
            self.send_chunk(compressor.compress(block) + compressor.flush(zlib.Z_FULL_FLUSH))
            unit = compressor.compress(block) + compressor.flush(zlib.Z_FULL_FLUSH)
            block = unit * 256
        while True:
            self.send_chunk(block)

    def send_chunk(self, data):
        if data:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

    def wait_for_client_to_leave(self):
        # Returns when the client closes the connection or after a long while.
        deadline = time.monotonic() + QUIET_WAIT_SECONDS
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.1)
            if readable and not self.connection.recv(4096):
                break
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that leaves early is part of the tests


def make_certificate(directory):
    cert = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    subprocess.run(
        ["/usr/bin/openssl", "req", "-x509", "-newkey", "ec",
         "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", metavar="DIR")
    arguments = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    if arguments.tls:
        cert, key = make_certificate(arguments.tls)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        # The handshake happens on first use, in the connection's own thread.
        server.socket = context.wrap_socket(
            server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    serve_control_channel()


if __name__ == "__main__":
    main()
