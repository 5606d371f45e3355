"""Reads a feed that write_feed.py wrote with one real feed reader, and holds
every value that the reader reports to what the archive's records said.

    check_feed.py READER FEED [--schema feed.rng]

FEED is the path that write_feed.py was given (FEED.xml, FEED.expected.json).
READER is one of:

  xmllint        well-formed, and valid against the RELAX NG schema; the
                 schema also rejects each of a table of small faults;
  feedparser     Universal Feed Parser: not bozo, the channel's metadata, and
                 every entry's title, link, guid, description, enclosure (url,
                 length, type), image and date;
  podcastparser  gPodder's parser: the channel, the number of episodes, their
                 titles, links, guids, descriptions, images, enclosures
                 (url, size, type) and times;
  newsboat       reloads the feed from a file:// URL with a scratch cache and
                 configuration, then its cache is read: the number of
                 articles, their titles, guids, enclosure URLs and types,
                 dates and texts.

Readers are lenient: they accept a feed whose enclosure lacks its length, and
read the first items of a file that is cut off. Each check therefore also runs
on broken copies of the feed (cut in the middle, an enclosure without length,
a date changed) and must report each that it can see.

Where a reader rewrites a value by a rule of its own (trimming, squashing
whitespace, resolving a relative address, a size of 0 read as unknown), the
expected value goes through the same rule, named where it is applied. Exit
status 0: all held; 1: a difference; 77: the reader is not installed, or (newsboat)
cannot hold the dates after 2038 that the feed has.
"""

import argparse
import calendar
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse

SKIPPED = 77
ITUNES_NAMESPACE = "http://www.itunes.com/dtds/podcast-1.0.dtd"
ATOM_NAMESPACE = "http://www.w3.org/2005/Atom"
SHOW_NAME = "Ulvane Tarnwell"
MEDIA_TYPE = "audio/mpeg"
SHOWN_PROBLEMS = 25


class ReaderMissing(Exception):
    pass


# What an XML reader gets back from a text that the program wrote.

NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def as_element_text(text):
    """Characters XML cannot carry are written as U+FFFD; a carriage return
    is written as it is, and XML reads every line end as a line feed."""
    return NOT_IN_XML.sub("\ufffd", text).replace("\r\n", "\n").replace("\r", "\n")


def as_attribute(text):
    """Line feeds and carriage returns are written as character references
    and come back as they were; a tab is written as it is, and XML reads it
    as a space (attribute-value normalisation)."""
    return NOT_IN_XML.sub("\ufffd", text).replace("\t", " ")


def squash_whitespace(text):
    return re.sub(r"\s+", " ", text.strip())


# Comparison.

def shorten(value):
    text = repr(value)
    return text if len(text) <= 160 else "%s...(%d characters)" % (text[:150], len(text))


class Problems:
    def __init__(self):
        self.found = []

    def compare(self, where, field, got, want):
        if got != want:
            self.found.append("%s: %s is %s, expected %s" % (where, field, shorten(got), shorten(want)))

    def add(self, problem):
        self.found.append(problem)

    def __bool__(self):
        return bool(self.found)


def load_expected(feed):
    with open(feed + ".expected.json", encoding="utf-8") as file:
        return json.load(file)


def item_name(index, item):
    return "item %d (%s)" % (index + 1, shorten(item["title"][:60]))


# xmllint

def xmllint_version():
    if shutil.which("xmllint") is None:
        raise ReaderMissing("xmllint (package libxml2-utils)")
    run = subprocess.run(["xmllint", "--version"], capture_output=True, text=True)
    return run.stderr.splitlines()[0]


def xmllint_problems(feed_path, expected, schema):
    problems = Problems()
    for arguments in (["--noout"], ["--noout", "--relaxng", schema]):
        run = subprocess.run(["xmllint"] + arguments + [feed_path], capture_output=True, text=True)
        if run.returncode != 0:
            problems.add("xmllint %s: %s" % (" ".join(arguments[:2]), run.stderr.strip()[-600:]))
    return problems


# Small faults that a reader would not mind and the schema must reject: each
# replaces the first match of a pattern in the feed.
SCHEMA_FAULTS = [
    ("an item's link and date swapped", r"(\n *<link>[^\n]*</link>)(\n *<pubDate>[^\n]*</pubDate>)", r"\2\1"),
    ("an item without guid", r"\n *<guid>[^<]*</guid>", ""),
    ("a misspelt element", r"<pubDate>(.*)</pubDate>", r"<pubdate>\1</pubdate>"),
    ("a date in another zone", r" \+0000</pubDate>", " GMT</pubDate>"),
    ("a date without weekday", r"<pubDate>\w{3}, ", "<pubDate>"),
    ("a five-digit year", r"(<pubDate>\w{3}, \d\d \w{3} )", r"\g<1>1"),
    ("a length with a leading zero", r' length="', ' length="0'),
    ("a negative length", r' length="', ' length="-'),
    ("a length above 64 bits", r' length="', ' length="18446744073709551616'),
    ("another media type", r'type="audio/mpeg"', 'type="audio/mp3"'),
    ("an enclosure without url", r'<enclosure url="', '<enclosure href="'),
    ("a guid with an attribute", r"<guid>", '<guid isPermaLink="false">'),
    ("the itunes namespace misspelt", re.escape(ITUNES_NAMESPACE), ITUNES_NAMESPACE.replace("1.0", "1.1")),
    ("an item with two summaries", r"</itunes:summary>", "</itunes:summary><itunes:summary />"),
    ("an unknown element", r"<guid>", "<comments>x</comments><guid>"),
    ("the channel marked explicit", r"<itunes:explicit>no<", "<itunes:explicit>yes<"),
    ("another show title", r"<title>%s</title>" % SHOW_NAME, "<title>%s </title>" % SHOW_NAME),
    ("a trailing slash on the archive link", r"</link>\n    <description>", "/</link>\n    <description>"),
    ("another RSS version", r'version="2.0"', 'version="0.92"'),
]


def schema_fault_problems(feed_path, schema, directory):
    """The faults that the schema lets through."""
    with open(feed_path, encoding="utf-8") as file:
        document = file.read()
    problems = Problems()
    for name, pattern, replacement in SCHEMA_FAULTS:
        faulty, count = re.subn(pattern, replacement, document, count=1)
        if count != 1:
            problems.add("%s: the feed has no %r to change" % (name, pattern))
            continue
        path = os.path.join(directory, "fault.xml")
        with open(path, "w", encoding="utf-8") as file:
            file.write(faulty)
        run = subprocess.run(["xmllint", "--noout", "--relaxng", schema, path], capture_output=True)
        if run.returncode == 0:
            problems.add("the schema accepts %s" % name)
    return problems


# feedparser

def feedparser_version():
    try:
        import feedparser
    except ImportError:
        raise ReaderMissing("feedparser (package python3-feedparser)")
    return "feedparser " + feedparser.__version__


def feedparser_problems(feed_path, expected):
    import feedparser
    parsed = feedparser.parse(feed_path)
    # feedparser takes a description for HTML and by default drops the tags
    # it does not allow, such as the "<live>" of a plain text. Descriptions
    # are held to the records as read without that step, and those without a
    # "<" also as read by default.
    unsanitised = feedparser.parse(feed_path, sanitize_html=False)
    problems = Problems()
    if parsed.bozo:
        problems.add("bozo: %s" % parsed.get("bozo_exception"))
    problems.compare("feed", "version", parsed.get("version"), "rss20")
    problems.compare("feed", "itunes namespace", parsed.namespaces.get("itunes"), ITUNES_NAMESPACE)
    if ATOM_NAMESPACE not in parsed.namespaces.values():
        problems.add("feed: the Atom namespace is not declared: %s" % parsed.namespaces)

    channel, settings = parsed.feed, expected["channel"]
    problems.compare("channel", "title", channel.get("title"), SHOW_NAME)
    problems.compare("channel", "link", channel.get("link"), settings["ARCHIVE_BASE_URL"])
    problems.compare("channel", "description", channel.get("subtitle"), settings["CHANNEL_DESCRIPTION"])
    problems.compare("channel", "language", channel.get("language"), "en-us")
    problems.compare("channel", "author", channel.get("author"), SHOW_NAME)
    problems.compare("channel", "owner", channel.get("publisher_detail"),
                     {"name": SHOW_NAME, "email": settings["OWNER_EMAIL"]})
    problems.compare("channel", "category", [tag.get("term") for tag in channel.get("tags", [])], ["Music"])
    image = channel.get("image", {})
    problems.compare("channel", "image", (image.get("href"), image.get("title"), image.get("link")),
                     (settings["CHANNEL_IMAGE_URL"], SHOW_NAME, settings["ARCHIVE_BASE_URL"]))
    # feedparser maps "yes" to True, "clean" to False and every other text,
    # "no" included, to None: not marked explicit.
    problems.compare("channel", "itunes_explicit", channel.get("itunes_explicit", "absent"), None)
    built = channel.get("updated_parsed")
    low, high = expected["built_between"]
    if built is None or not low <= calendar.timegm(built) <= high:
        problems.add("channel: lastBuildDate %r is not the time of the run" % channel.get("updated"))

    problems.compare("feed", "number of entries", len(parsed.entries), len(expected["items"]))
    for index, (entry, unsanitised_entry, item) in enumerate(
            zip(parsed.entries, unsanitised.entries, expected["items"])):
        where = item_name(index, item)
        # feedparser trims the texts of elements.
        problems.compare(where, "title", entry.get("title"), as_element_text(item["title"]).strip())
        problems.compare(where, "link", entry.get("link"), as_element_text(item["link"]).strip())
        problems.compare(where, "guid", entry.get("id"), as_element_text(item["enclosure_url"]).strip())
        description = as_element_text(item["description"]).strip()
        problems.compare(where, "description", unsanitised_entry.get("summary"), description)
        if "<" not in description:
            problems.compare(where, "description as shown", entry.get("summary"), description)
        published = entry.get("published_parsed")
        problems.compare(where, "date", published and calendar.timegm(published), item["pub_date"])
        # An enclosure with an empty url keeps its key "url" instead of "href".
        enclosures = [(enclosure.get("href", enclosure.get("url")), enclosure.get("length"), enclosure.get("type"))
                      for enclosure in entry.get("enclosures", [])]
        problems.compare(where, "enclosures", enclosures,
                         [(as_attribute(item["enclosure_url"]), str(item["length"]), MEDIA_TYPE)])
        image = entry.get("image") or {}
        # An empty href gives no image.
        problems.compare(where, "image", image.get("href"), as_attribute(item["image_url"]) or None)
    return problems


# podcastparser

def podcastparser_version():
    try:
        import podcastparser
    except ImportError:
        raise ReaderMissing("podcastparser (package python3-podcastparser)")
    return "podcastparser " + podcastparser.__version__


def podcastparser_problems(feed_path, expected):
    import podcastparser
    feed_url = "file://" + os.path.abspath(feed_path)
    problems = Problems()
    try:
        with open(feed_path, "rb") as stream:
            podcast = podcastparser.parse(feed_url, stream)
    except Exception as error:  # podcastparser passes on whatever the XML parser raises
        problems.add("podcastparser: %s: %s" % (type(error).__name__, error))
        return problems

    def address(text):
        # Addresses are resolved against the feed's own and normalised.
        return podcastparser.normalize_feed_url(urllib.parse.urljoin(feed_url, text.strip()))

    settings = expected["channel"]
    problems.compare("channel", "title", podcast.get("title"), SHOW_NAME)
    problems.compare("channel", "link", podcast.get("link"), settings["ARCHIVE_BASE_URL"])
    problems.compare("channel", "description", podcast.get("description"), settings["CHANNEL_DESCRIPTION"])
    problems.compare("channel", "language", podcast.get("language"), "en-us")
    problems.compare("channel", "cover", podcast.get("cover_url"), settings["CHANNEL_IMAGE_URL"])
    problems.compare("channel", "author", podcast.get("itunes_author"), SHOW_NAME)
    problems.compare("channel", "owner", podcast.get("itunes_owner"),
                     {"name": SHOW_NAME, "email": settings["OWNER_EMAIL"]})
    problems.compare("channel", "categories", podcast.get("itunes_categories"), [["Music"]])
    problems.compare("channel", "explicit", podcast.get("explicit"), False)

    episodes = podcast.get("episodes", [])
    problems.compare("feed", "number of episodes", len(episodes), len(expected["items"]))
    # Episodes come newest first; among equal times, in document order.
    items = sorted(expected["items"], key=lambda item: item["pub_date"], reverse=True)
    for index, (episode, item) in enumerate(zip(episodes, items)):
        where = item_name(index, item)
        problems.compare(where, "title", episode.get("title"), squash_whitespace(as_element_text(item["title"])))
        problems.compare(where, "published", episode.get("published"), item["pub_date"])
        problems.compare(where, "link", episode.get("link"),
                         urllib.parse.urljoin(feed_url, as_element_text(item["link"]).strip()))
        problems.compare(where, "guid", episode.get("guid"),
                         urllib.parse.urljoin(feed_url, as_element_text(item["enclosure_url"]).strip()))
        # A description that looks like HTML is kept as such, trimmed; other
        # text has its runs of spaces and tabs squashed.
        description = as_element_text(item["description"])
        if podcastparser.is_html(description):
            problems.compare(where, "description_html", episode.get("description_html"), description.strip())
        else:
            problems.compare(where, "description", episode.get("description"),
                             podcastparser.squash_whitespace_not_nl(description))
        image = as_attribute(item["image_url"])
        problems.compare(where, "image", episode.get("episode_art_url"),
                         urllib.parse.urljoin(feed_url, image) if image else None)
        # A length of 0 is read as unknown, -1.
        problems.compare(where, "enclosures", episode.get("enclosures"),
                         [{"url": address(as_attribute(item["enclosure_url"])),
                           "file_size": item["length"] or -1, "mime_type": MEDIA_TYPE}])
    return problems


# newsboat

def newsboat_version():
    if shutil.which("newsboat") is None:
        raise ReaderMissing("newsboat (package newsboat)")
    run = subprocess.run(["newsboat", "--version"], capture_output=True, text=True)
    return run.stdout.splitlines()[0].split(" - ")[0]


def newsboat_version_number():
    """The version as numbers, (2, 21, 0) for "Newsboat 2.21.0"."""
    return tuple(int(part) for part in re.findall(r"\d+", newsboat_version().split()[-1]))


# What each newsboat does with a title (Debian 12 has 2.21, Debian 13 2.36,
# unstable 2.44): it trims it and puts it on one line; from 2.36 on (the
# versions between were not tried) it also collapses every run of white space.
def newsboat_title(title, version):
    text = as_element_text(title)
    if version >= (2, 36):
        return squash_whitespace(text)
    return text.strip().replace("\n", " ")


# newsboat 2.21 and 2.36 keep a date in 32 bits: from 2106 on it wraps around.
# 2.44 keeps it whole.
def newsboat_date(seconds, version):
    return seconds if version >= (2, 44) else seconds % 2 ** 32


def newsboat_reload(feed_path):
    """newsboat's reading of a feed file, from its cache: (the feed titles, the
    articles first to last), or the error text of a reload that failed."""
    with tempfile.TemporaryDirectory() as home:
        urls, config, cache = (os.path.join(home, name) for name in ("urls", "config", "cache.db"))
        with open(urls, "w", encoding="utf-8") as file:
            file.write("file://%s\n" % os.path.abspath(feed_path))
        with open(config, "w", encoding="utf-8") as file:
            file.write("max-items 0\n")
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home)
        run = subprocess.run(["newsboat", "-u", urls, "-C", config, "-c", cache, "-x", "reload"],
                             env=environment, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            return "newsboat -x reload: status %d: %s" % (run.returncode, (run.stdout + run.stderr)[-600:])
        connection = sqlite3.connect(cache)
        try:
            feeds = connection.execute("SELECT title FROM rss_feed").fetchall()
            # Articles are stored last first.
            articles = connection.execute(
                "SELECT title, guid, pubDate, content, enclosure_url, enclosure_type FROM rss_item "
                "ORDER BY id DESC").fetchall()
        finally:
            connection.close()
    return feeds, articles


# A date after 2038, which a newsboat built with a 32-bit time_t (Debian's
# i386 and armhf in bookworm) cannot hold: it stores the time of the reload
# instead.
AFTER_2038 = ("Sun, 01 Jan 2040 00:00:00 +0000", 2208988800)


def why_newsboat_loses_dates_after_2038():
    """Why newsboat here cannot read a date after 2038 (the date it stored for
    a one-item probe feed), or None when it can."""
    text, seconds = AFTER_2038
    with tempfile.TemporaryDirectory() as directory:
        probe = os.path.join(directory, "probe.xml")
        with open(probe, "w", encoding="utf-8") as file:
            file.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel><title>probe</title>'
                       "<link>http://127.0.0.1/</link><description>probe</description>"
                       "<item><title>after 2038</title><guid>probe-1</guid><pubDate>%s</pubDate></item>"
                       "</channel></rss>\n" % text)
        reading = newsboat_reload(probe)
    if isinstance(reading, str):
        return None  # the reload itself failed: the check proper reports that
    dates = [article[2] for article in reading[1]]
    if dates == [seconds]:
        return None
    return "newsboat read the date %s of a probe feed as %s, not %d" % (text, dates, seconds)


def newsboat_problems(feed_path, expected):
    problems = Problems()
    reading = newsboat_reload(feed_path)
    if isinstance(reading, str):
        problems.add(reading)
        return problems
    feeds, articles = reading
    version = newsboat_version_number()

    problems.compare("feed", "titles of the feeds", feeds, [(SHOW_NAME,)])
    problems.compare("feed", "number of articles", len(articles), len(expected["items"]))
    for index, (article, item) in enumerate(zip(articles, expected["items"])):
        where = item_name(index, item)
        title, guid, date, content, enclosure_url, enclosure_type = article
        problems.compare(where, "title", title, newsboat_title(item["title"], version))
        problems.compare(where, "enclosure url", enclosure_url, as_attribute(item["enclosure_url"]))
        problems.compare(where, "enclosure type", enclosure_type, MEDIA_TYPE)
        problems.compare(where, "date", date, newsboat_date(item["pub_date"], version))
        # An empty guid is replaced by one of newsboat's own.
        guid_text = as_element_text(item["enclosure_url"]).strip()
        if guid_text:
            problems.compare(where, "guid", guid, guid_text)
        # The text of itunes:summary, marked as such.
        description = as_element_text(item["description"])
        problems.compare(where, "text", content, "<ituneshack>%s</ituneshack>" % description if description else "")
    return problems


READERS = {
    "xmllint": (xmllint_version, xmllint_problems),
    "feedparser": (feedparser_version, feedparser_problems),
    "podcastparser": (podcastparser_version, podcastparser_problems),
    "newsboat": (newsboat_version, newsboat_problems),
}


# Broken copies of the feed.

def cut_in_the_middle(document):
    """The first half of the file, as an interrupted transfer leaves it (cut
    at a character boundary, so that only the cut is wrong)."""
    return document.encode("utf-8")[:len(document.encode("utf-8")) // 2].decode("utf-8", "ignore")


def without_a_length(document):
    """The enclosure of the middle item without its length attribute."""
    enclosures = [match.start() for match in re.finditer("<enclosure ", document)]
    middle = enclosures[len(enclosures) // 2]
    end = document.index("/>", middle)
    return document[:middle] + re.sub(r' length="[^"]*"', "", document[middle:end], count=1) + document[end:]


def with_a_date_changed(document):
    """The middle item an hour later: still a valid feed, but not the records'."""
    dates = [match for match in re.finditer(r"<pubDate>[^<]* (\d\d):", document)]
    middle = dates[len(dates) // 2]
    hour = (int(middle.group(1)) + 1) % 24
    return document[:middle.start(1)] + "%02d" % hour + document[middle.end(1):]


CUT = ("cut in the middle", cut_in_the_middle)
NO_LENGTH = ("missing a length", without_a_length)
DATE_CHANGED = ("with one date an hour off", with_a_date_changed)
# What each reader's checks must catch. The schema sees the form, not the
# values; newsboat keeps no enclosure length.
BROKEN_COPIES = {
    "xmllint": [CUT, NO_LENGTH],
    "feedparser": [CUT, NO_LENGTH, DATE_CHANGED],
    "podcastparser": [CUT, NO_LENGTH, DATE_CHANGED],
    "newsboat": [CUT, DATE_CHANGED],
}


def run_checks(reader, feed, schema, directory):
    version, problems_of = READERS[reader]
    check = (lambda path, expected: problems_of(path, expected, schema)) if reader == "xmllint" else problems_of
    print("%s reads %s.xml" % (version(), feed))
    expected = load_expected(feed)
    failed = False

    problems = check(feed + ".xml", expected)
    if problems:
        failed = True
        print("FAIL: %d differences from the records:" % len(problems.found))
        for problem in problems.found[:SHOWN_PROBLEMS]:
            print("  " + problem)
    elif reader == "xmllint":
        print("ok: well-formed, and valid against %s" % schema)
    else:
        print("ok: %d items, every field as the records said" % len(expected["items"]))

    if reader == "xmllint":
        faults = schema_fault_problems(feed + ".xml", schema, directory)
        if faults:
            failed = True
            print("FAIL: " + "; ".join(faults.found))
        else:
            print("ok: the schema rejects each of %d small faults" % len(SCHEMA_FAULTS))

    with open(feed + ".xml", encoding="utf-8") as file:
        document = file.read()
    for name, breaking in BROKEN_COPIES[reader]:
        path = os.path.join(directory, "broken.xml")
        with open(path, "w", encoding="utf-8") as file:
            file.write(breaking(document))
        problems = check(path, expected)
        if problems:
            print("ok: a feed %s is caught: %s" % (name, shorten(problems.found[0])))
        else:
            failed = True
            print("FAIL: a feed %s reads as if it were whole" % name)
    return not failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reader", choices=sorted(READERS))
    parser.add_argument("feed", help="the feed's path without .xml, as write_feed.py was given it")
    parser.add_argument("--schema", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "feed.rng"))
    args = parser.parse_args()
    try:
        READERS[args.reader][0]()
    except ReaderMissing as missing:
        print("SKIPPED: %s is not installed; scripts/install-deps installs it" % missing)
        return SKIPPED
    if args.reader == "newsboat" and any(item["pub_date"] >= 2 ** 31 for item in load_expected(args.feed)["items"]):
        reason = why_newsboat_loses_dates_after_2038()
        if reason:
            print("SKIPPED: the feed has dates after 2038, which this newsboat cannot hold "
                  "(a 32-bit time_t?): %s" % reason)
            return SKIPPED
    with tempfile.TemporaryDirectory() as directory:
        return 0 if run_checks(args.reader, args.feed, args.schema, directory) else 1


if __name__ == "__main__":
    sys.exit(main())
