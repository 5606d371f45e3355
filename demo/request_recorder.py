"""What a loopback HTTP server has received, for the tests that ask it.

A handler class that lists RecordingHandler before BaseHTTPRequestHandler numbers
its connections and records each request when it calls record_request().
serve_control_channel() reads standard input: the line "requests" answers with
one line per request received so far (connection number, method, target and
header fields, separated by tabs) and a line "end"; it returns at end of input.
"""

import itertools
import sys
import threading


class Recorder:
    """The requests received, in the order they arrived, from any thread."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lines = []
        self.connections = itertools.count(1)

    def next_connection(self):
        with self.lock:
            return next(self.connections)

    def record(self, connection, method, target, headers):
        fields = ["%s: %s" % (name, value) for name, value in headers.items()]
        line = "\t".join([str(connection), method, target] + fields)
        with self.lock:
            self.lines.append(line)

    def snapshot(self):
        with self.lock:
            return list(self.lines)


RECORDER = Recorder()


class RecordingHandler:
    """Numbers each connection and records its requests; logs nothing."""

    def setup(self):
        super().setup()
        self.connection_number = RECORDER.next_connection()

    def record_request(self):
        RECORDER.record(self.connection_number, self.command, self.path, self.headers)

    def log_message(self, format, *args):
        pass


def serve_control_channel():
    for line in sys.stdin:
        if line.strip() == "requests":
            for recorded in RECORDER.snapshot():
                print(recorded)
            print("end", flush=True)
