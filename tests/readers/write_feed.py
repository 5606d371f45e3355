"""Writes a feed with the real program against a loopback archive, and beside
it what the feed must say: FEED.xml and FEED.expected.json in --out.

  --archive demo        the demo's two runs (scripts/demo): three episodes
                        published, then five, resumed from the first feed;
  --archive hard-cases  tests/readers/hard_case_archive.py, started from its
                        earlier feed.

The expectations are built from the records as the archive serves them and the
media sizes as its media server answers, by the rules that turn one record into
two items; readers are then held to them by check_feed.py.
"""

import argparse
import datetime
import http.client
import json
import os
import subprocess
import sys
import time
import urllib.parse

import hard_case_archive

HOUR_OFFSETS = (9 * 3600, 10 * 3600)


class Archive:
    """demo/archive_server.py on 127.0.0.1, for the life of a with-block."""

    def __init__(self, server_script, arguments):
        self.process = subprocess.Popen([sys.executable, server_script] + arguments,
                                        stdout=subprocess.PIPE, text=True)
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != "port":
            self.process.kill()
            raise RuntimeError("the archive server did not start: %r" % words)
        self.port = int(words[1])

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.process.kill()
        self.process.wait()

    def get(self, target, read_body=True):
        """Status, headers and body of a GET of `target` (a path, or an absolute
        address as a proxy gets it); the body is left unread unless asked for."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("GET", target)
            response = connection.getresponse()
            return response.status, response.headers, response.read() if read_body else b""
        finally:
            connection.close()


def run_program(binary, archive, arguments):
    """Runs the program as a scheduled run would, reaching the archive and the
    media hosts through http_proxy. Returns its standard error and the whole
    seconds between which it ran."""
    started = int(time.time())
    environment = {key: value for key, value in os.environ.items()
                   if key.lower() not in ("http_proxy", "https_proxy", "no_proxy", "all_proxy")}
    environment["http_proxy"] = "http://127.0.0.1:%d" % archive.port
    run = subprocess.run([binary, "-vv"] + arguments, env=environment, capture_output=True,
                         text=True, timeout=240)
    if run.returncode != 0:
        raise RuntimeError("veldcast ended with status %d:\n%s" % (run.returncode, run.stderr))
    return run.stderr, [started, int(time.time()) + 1]


def unix_day(date_text):
    year, month, day = (int(part) for part in date_text.split("-"))
    return (datetime.date(year, month, day) - datetime.date(1970, 1, 1)).days * 86400


def media_size(archive, address):
    """The size that the media server gives for `address`; 0 for an address
    that is not an http(s) URL and so is never asked for."""
    parts = urllib.parse.urlsplit(address)
    if parts.scheme not in ("http", "https") or not parts.netloc:
        return 0
    _, headers, _ = archive.get(address, read_body=False)
    return int(headers.get("Content-Length", "0"))


def published_records(archive):
    """The records of the walk: from the first episode on, until the first
    one that is missing or dated after now."""
    records = []
    for number in hard_case_archive.episode_numbers():
        status, _, body = archive.get("/archives/show_data/%d" % number)
        if status != 200:
            break
        record = json.loads(body)
        if unix_day(record["date"]) > time.time():
            break
        records.append(record)
    return records


def items_of(archive, record, base_url):
    items = []
    for hour, (address_key, offset) in enumerate(zip(("abs_file", "abs_file_next"), HOUR_OFFSETS), 1):
        items.append({
            "title": "%s (hour %d)" % (record["title"], hour),
            "link": base_url + record["link"],
            "pub_date": unix_day(record["date"]) + offset,
            "image_url": record["abs_img"],
            "enclosure_url": record[address_key],
            "length": media_size(archive, record[address_key]),
            "description": record["description"],
        })
    return items


def expected_feed(archive, earlier_items, settings, run_time):
    items = list(earlier_items)
    for record in published_records(archive):
        items += items_of(archive, record, settings["ARCHIVE_BASE_URL"])
    return {"channel": settings, "built_between": run_time, "items": items}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--archive-server", required=True, help="demo/archive_server.py")
    parser.add_argument("--archive", required=True, choices=("demo", "hard-cases"))
    parser.add_argument("--out", required=True, help="the path of the feed, without .xml")
    parser.add_argument("--settings", required=True,
                        help="a JSON object of the program's built-in settings, which the channel carries")
    args = parser.parse_args()

    with open(args.settings, encoding="utf-8") as file:
        settings = json.load(file)
    directory = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(directory, exist_ok=True)
    feed_path = os.path.abspath(args.out) + ".xml"
    if os.path.exists(feed_path):
        os.remove(feed_path)

    if args.archive == "demo":
        with Archive(args.archive_server, ["--demo", "3"]) as archive:
            run_program(args.binary, archive, ["file://" + feed_path])
        with Archive(args.archive_server, ["--demo", "5"]) as archive:
            _, run_time = run_program(args.binary, archive, ["file://" + feed_path])
            expected = expected_feed(archive, [], settings, run_time)
    else:
        archive_path, earlier_path = hard_case_archive.write(os.path.abspath(args.out))
        with Archive(args.archive_server, ["--episodes", archive_path]) as archive:
            log, run_time = run_program(args.binary, archive, ["-i", earlier_path, "file://" + feed_path])
            expected = expected_feed(archive, hard_case_archive.EARLIER_ITEMS, settings, run_time)
        # The record dated in the year 9999 is the one that ended the walk.
        ending = '(ep#%d): FutureEpisodeError { details: "Found an unpublished episode" }' % (
            hard_case_archive.unpublished_episode())
        if not log.splitlines()[-1].endswith(ending):
            raise RuntimeError("the walk did not end at the year-9999 record:\n" + log[-2000:])

    with open(os.path.abspath(args.out) + ".expected.json", "w", encoding="utf-8") as file:
        json.dump(expected, file, ensure_ascii=True, indent=1)
    print("%s: %d items expected" % (feed_path, len(expected["items"])))


if __name__ == "__main__":
    main()
