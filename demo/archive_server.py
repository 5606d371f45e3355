#!/usr/bin/env python3
"""A stand-in for the broadcaster's archive and media servers, on 127.0.0.1.

It answers both ordinary requests and proxy-style ones (absolute request target),
so veldcast can reach its built-in archive address through `http_proxy` pointing
here, without a special build. Paths:

  /archives/show_data/N   the JSON record of episode N
  /media/N-H.mp3          the head of an MP3 file (Content-Length, no body)

Episodes come from a JSON file (--episodes) or are made up (--demo COUNT): COUNT
weekly episodes from episode 1098 on, and one more dated next week. An episode entry of the file is an object with optional keys:
  "record":   the record's fields (id, title, date, link, abs_file, ...), sent as JSON
  "body":     a raw body instead of "record"
  "gzip":     true to send the body gzip-encoded
  "redirect": a path to answer 302 with instead (the path is then served as usual)
  "status":   the status code (default 200)
  "silent":   true to accept the request and never answer
  "fault":    "gzip" to send the body marked gzip-encoded without encoding it,
              or "cut" to close the connection halfway through the body
  "padding":  a number of spaces sent before the body (a large body without a
              large file), or "endless"; the body is then sent in chunks, and
              compressed on the fly with "gzip"
  "trickle":  a number of milliseconds to pause before each byte of the body
The file may also hold "media": {"/media/...mp3": size, or "silent" to accept
the request and never answer} and "default_size".
--delay-ms adds a pause before every answer, as a distant server would.

It prints "port N" once it listens. With --control, standard input is a control
channel for tests: the line "requests" answers with one line per request received
so far (connection number, method, target and header fields, separated by tabs)
and a line "end"; the end of input stops the server.
"""

import argparse
import datetime
import gzip
import itertools
import json
import socketserver
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, HTTPServer

from request_recorder import RecordingHandler, serve_control_channel


# Numbers the broadcaster never used; veldcast never asks for them.
SKIPPED_EPISODES = (155, 1242)


def demo_episodes(count):
    # A weekly schedule whose fifth episode (or last, for more) airs today, so
    # that runs with a growing COUNT see the same dates; the episode after the
    # published ones is dated next week.
    today = datetime.datetime.now(datetime.timezone.utc).date()
    weeks = max(count, 5)
    episodes = {}
    numbers = (n for n in itertools.count(1098) if n not in SKIPPED_EPISODES)
    for index, number in zip(range(count + 1), numbers):
        if index < count:
            aired = today - datetime.timedelta(days=7 * (weeks - 1 - index))
        else:
            aired = today + datetime.timedelta(days=7)
        titles = ["Blues & Gospel", "Old-Time Fiddle", "Soul Sides <live>",
                  "Country Roots", "Field Recordings", "Jug Bands"]
        episodes[str(number)] = {"record": {
            "id": str(400 + index),
            "title": titles[index % len(titles)],
            "date": aired.isoformat(),
            "link": "/archives/show/%d/" % number,
            "abs_file": "http://media.tarnwell.example/media/%d-1.mp3" % number,
            "abs_file_next": "http://media.tarnwell.example/media/%d-2.mp3" % number,
            "abs_img": "https://images.tarnwell.example/%d.jpg" % number,
            "description": "Two hours of %s, aired %s." % (titles[index % len(titles)].lower(), aired),
        }}
    return {"episodes": episodes, "default_size": 57600000}


class Handler(RecordingHandler, BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TarnwellArchive/1.0"
    # The head and the body go out in two writes; without this the body waits
    # for the client's delayed acknowledgement of the head.
    disable_nagle_algorithm = True

    def do_GET(self):
        self.record_request()
        path = urllib.parse.urlsplit(self.path).path or "/"
        if self.server.delay:
            time.sleep(self.server.delay)
        if path.startswith("/archives/show_data/"):
            self.episode(path[len("/archives/show_data/"):])
        elif path.startswith("/media/") or path in self.server.config.get("media", {}):
            self.media(path)
        else:
            self.respond(404, b"<html><body>Not found</body></html>", "text/html")

    def episode(self, number):
        entry = self.server.config.get("episodes", {}).get(number)
        if entry is None:
            self.respond(404, b"<!DOCTYPE html><html><body>No such episode</body></html>", "text/html")
            return
        if entry.get("silent"):
            time.sleep(3600)
            return
        if "redirect" in entry:
            self.send_response(302)
            self.send_header("Location", entry["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = entry["body"].encode() if "body" in entry else json.dumps(entry["record"]).encode()
        if "fault" in entry:
            self.respond_faulty(entry["fault"], body)
            return
        if "trickle" in entry:
            self.respond_trickling(body, entry["trickle"] / 1000.0)
            return
        if "padding" in entry:
            self.respond_padded(entry.get("status", 200), body, entry["padding"], entry.get("gzip", False))
            return
        self.respond(entry.get("status", 200), body, "application/json", entry.get("gzip", False))

    def media(self, path):
        size = self.server.config.get("media", {}).get(path, self.server.config.get("default_size", 0))
        if size == "silent":
            time.sleep(3600)
            return
        # The head only: veldcast reads the size and never the file.
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def respond(self, status, body, content_type, compress=False):
        if compress:
            body = gzip.compress(body)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if compress:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def respond_faulty(self, fault, body):
        # A head that promises what the body does not keep.
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if fault == "gzip":
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Content-Length", str(2 * len(body)))
        self.end_headers()
        self.wfile.write(body if fault == "gzip" else body[:len(body) // 2])
        self.close_connection = fault != "gzip"

    def respond_trickling(self, body, pause):
        # The whole head, then the body one byte at a time.
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for index in range(len(body)):
                time.sleep(pause)
                self.wfile.write(body[index:index + 1])
                self.wfile.flush()
        except OSError:
            self.close_connection = True

    def respond_padded(self, status, body, padding, compress):
        # Spaces, then the body, in chunks of at most 1 MiB, made as they go out.
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        if compress:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        compressor = zlib.compressobj(6, zlib.DEFLATED, 31) if compress else None
        block = b" " * (1 << 20)
        try:
            left = padding
            while left == "endless" or left > 0:
                size = len(block) if left == "endless" else min(left, len(block))
                self.send_chunk(compressor.compress(block[:size]) if compressor else block[:size])
                if left != "endless":
                    left -= size
            self.send_chunk(compressor.compress(body) + compressor.flush() if compressor else body)
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True

    def send_chunk(self, data):
        if data:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Tests start a hundred clients at once; a short queue of connections
    # would leave some waiting for the client's retry a second later.
    request_queue_size = 128


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--episodes", help="JSON file of episodes")
    parser.add_argument("--demo", type=int, metavar="COUNT", help="make up COUNT published episodes")
    parser.add_argument("--control", action="store_true",
                        help="serve the control channel on standard input")
    parser.add_argument("--delay-ms", type=int, default=0, help="pause before every answer")
    args = parser.parse_args()

    if args.episodes:
        with open(args.episodes) as file:
            config = json.load(file)
    else:
        config = demo_episodes(args.demo or 3)

    server = Server(("127.0.0.1", args.port), Handler)
    server.config = config
    server.delay = args.delay_ms / 1000.0
    print("port %d" % server.server_address[1], flush=True)
    if not args.control:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
        return
    threading.Thread(target=server.serve_forever, daemon=True).start()
    serve_control_channel()


if __name__ == "__main__":
    main()
