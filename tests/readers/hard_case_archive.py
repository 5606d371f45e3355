"""An archive whose records hold every text and number that is hard to carry
through a feed, in the configuration format of demo/archive_server.py, and an
earlier feed to start the run from.

The episodes from 1098 on (1242 is never asked for) are published, the first of
them on 1 January 1970; the record after the last of them is dated in the year
9999 and so ends the walk as not yet published. The hard cases:

  - markup characters: & < > " ' and the "]]>" that ends a CDATA section, in
    element texts and in the addresses that become attributes;
  - non-ASCII text: accented Latin, CJK, a character beyond the BMP, and
    right-to-left Hebrew and Arabic with direction marks;
  - characters that XML 1.0 cannot carry (NUL, other C0 controls, U+FFFE,
    U+FFFF); tab, line feed and carriage return, which it can, also in an
    attribute; texts with whitespace around and inside them;
  - empty texts, also an empty MP3 address (not an empty link: a record
    whose link names no episode is never taken into the feed);
  - a title and a description of 100 KB each;
  - MP3 files whose size probe gives 0 (the server says 0; the address does
    not parse) and one above 4 GiB;
  - 200 published episodes, 400 items.

A year-9999 date reaches a feed only through an earlier feed: EARLIER_ITEMS
are the items of a feed that a previous run could have left, the last of them
linking episode 1097 and dated 31 Dec 9999; the run keeps them in front.
"""

import calendar
import json

FIRST_EPISODE = 1098
PUBLISHED_EPISODES = 200
SKIPPED_EPISODES = (155, 1242)
HUNDRED_KB = 100 * 1024
MEDIA = "http://media.tarnwell.example/media/"
IMAGES = "https://images.tarnwell.example/"

MARKUP = "a & b < c > d \"e\" 'f' ]]> g &amp; <b>not bold</b> &#x26; <live>"
NON_ASCII = ("Café Müller, Ålesund ♪ 日本語の歌 \U0001F3B5 – "
             "\u200fשלום עולם\u200f \u202bمرحبا بالعالم\u202c")
NOT_IN_XML = "nul\u0000 soh\u0001 bs\u0008 vt\u000b ff\u000c us\u001f fffe\ufffe ffff\uffff end"
ALLOWED_CONTROLS = "tab\there\nline two\r\nline three\rline four"


def long_text(seed):
    """100 KB (in UTF-8) of markup characters, line feeds and multi-byte text."""
    unit = "%s: a & b < c ]]> ünï שלום \U0001F3B5\n" % seed
    text = unit * (HUNDRED_KB // len(unit.encode()) + 1)
    while len(text.encode()) > HUNDRED_KB:
        text = text[:-1]
    return text


# The hard cases, one episode each, from the first episode number on. In
# addresses, {number} stands for the episode number.
SPECIAL_RECORDS = [
    {"title": "Markup " + MARKUP, "date": "1970-01-01",
     "link": "/archives/?a=1&b=<2>&c=\"3\"/archives/show/{number}/",
     "abs_file": MEDIA + "{number}-1.mp3?x=1&y=\"two\"&z='3'",
     "abs_img": IMAGES + "{number}.jpg?a=1&b=2",
     "description": MARKUP},
    {"title": NON_ASCII, "description": NON_ASCII + "\n" + NON_ASCII,
     "link": "/archives/café-שלום/archives/show/{number}/"},
    {"title": "Controls " + NOT_IN_XML, "description": NOT_IN_XML + " / " + ALLOWED_CONTROLS,
     "abs_img": IMAGES + "{number}\t.jpg\n\u0001"},
    {"title": "  Spaced \t out\n  title  ", "description": "\n  Indented\n    description  \n"},
    {"title": "", "abs_file": "", "abs_img": "", "description": ""},
    {"title": long_text("title"), "description": long_text("description")},
    {"title": "Sizes that probe as 0", "abs_file": MEDIA + "zero.mp3", "abs_file_next": "not a url"},
    {"title": "Above 4 GiB", "abs_file": MEDIA + "huge.mp3"},
]
UNPUBLISHED_DATE = "9999-12-31"
MEDIA_SIZES = {"/media/zero.mp3": 0, "/media/huge.mp3": 5000000000}
DEFAULT_SIZE = 57600000

# Items of an earlier feed, as the feed model holds them: one at the epoch
# itself, then both hours of an episode dated in the last year there is, with
# the largest length there is.
EARLIER_ITEMS = [
    {"title": "At the epoch", "link": "http://archive.tarnwell.example/archives/show/1096/",
     "pub_date": 0, "image_url": IMAGES + "1096.jpg",
     "enclosure_url": MEDIA + "1096-1.mp3", "length": 1, "description": "Midnight, 1 January 1970."},
] + [
    {"title": "The last year (hour %d)" % hour, "link": "http://archive.tarnwell.example/archives/show/1097/",
     "pub_date": calendar.timegm((9999, 12, 31, 8 + hour, 0, 0)), "image_url": IMAGES + "1097.jpg",
     "enclosure_url": MEDIA + "1097-%d.mp3" % hour, "length": 2 ** 64 - 1,
     "description": "31 December 9999."}
    for hour in (1, 2)
]
EARLIER_DATES = ["Thu, 01 Jan 1970 00:00:00 +0000",
                 "Fri, 31 Dec 9999 09:00:00 +0000", "Fri, 31 Dec 9999 10:00:00 +0000"]


def episode_numbers():
    """The episode numbers of the walk, in its order."""
    number = FIRST_EPISODE
    while True:
        if number not in SKIPPED_EPISODES:
            yield number
        number += 1


def plain_record(number, index):
    return {
        "id": str(number - 1000),
        "title": "Episode %d: blues & gospel" % number,
        "date": "%04d-%02d-%02d" % (2000 + index // 12, 1 + index % 12, 1 + index % 28),
        "link": "/archives/show/%d/" % number,
        "abs_file": "%s%d-1.mp3" % (MEDIA, number),
        "abs_file_next": "%s%d-2.mp3" % (MEDIA, number),
        "abs_img": "%s%d.jpg" % (IMAGES, number),
        "description": "Two hours of records, episode %d." % number,
    }


def archive():
    """The configuration of demo/archive_server.py: episodes and media sizes."""
    episodes = {}
    numbers = episode_numbers()
    for index in range(PUBLISHED_EPISODES + 1):
        number = next(numbers)
        record = plain_record(number, index)
        if index < len(SPECIAL_RECORDS):
            record.update({key: value.replace("{number}", str(number))
                           for key, value in SPECIAL_RECORDS[index].items()})
        if index == PUBLISHED_EPISODES:
            record["date"] = UNPUBLISHED_DATE
        episodes[str(number)] = {"record": record}
    return {"episodes": episodes, "media": MEDIA_SIZES, "default_size": DEFAULT_SIZE}


def unpublished_episode():
    """The number of the episode dated in the year 9999."""
    return next(int(number) for number, entry in archive()["episodes"].items()
                if entry["record"]["date"] == UNPUBLISHED_DATE)


def escape_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;")


def escape_attribute(text):
    return escape_text(text).replace(">", "&gt;").replace('"', "&quot;")


def earlier_feed():
    """A feed that holds EARLIER_ITEMS, in the program's own format."""
    lines = ['<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" version="2.0">',
             "  <channel>"]
    for item, date in zip(EARLIER_ITEMS, EARLIER_DATES):
        lines += [
            "    <item>",
            "      <title>%s</title>" % escape_text(item["title"]),
            "      <link>%s</link>" % escape_text(item["link"]),
            "      <pubDate>%s</pubDate>" % date,
            '      <enclosure url="%s" length="%d" type="audio/mpeg" />'
            % (escape_attribute(item["enclosure_url"]), item["length"]),
            "      <guid>%s</guid>" % escape_text(item["enclosure_url"]),
            '      <itunes:image href="%s" />' % escape_attribute(item["image_url"]),
            "      <description>%s</description>" % escape_text(item["description"]),
            "      <itunes:summary>%s</itunes:summary>" % escape_text(item["description"]),
            "    </item>",
        ]
    lines += ["  </channel>", "</rss>"]
    return "\n".join(lines)


def write(prefix):
    """Writes PREFIX.archive.json and PREFIX.earlier.xml; returns their paths."""
    paths = (prefix + ".archive.json", prefix + ".earlier.xml")
    with open(paths[0], "w", encoding="utf-8") as file:
        json.dump(archive(), file, ensure_ascii=True)
    with open(paths[1], "w", encoding="utf-8") as file:
        file.write(earlier_feed())
    return paths
