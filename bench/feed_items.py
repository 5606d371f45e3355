#!/usr/bin/env python3
"""Fills a feed that veldcast wrote without items with COUNT items, in the
exact layout veldcast writes, so that a run over the result rewrites it
unchanged apart from lastBuildDate.

Usage: feed_items.py EMPTY_FEED COUNT OUTPUT

Items come in pairs, hour 1 and hour 2 of one episode, from episode 1098 on
(one a day, so that the dates stay within four-digit years); the texts hold
characters that the writer escapes and some that are not ASCII. The last
item's episode number is printed, so that the caller can have the archive
answer the next one as unpublished.
"""

import datetime
import sys

FIRST_EPISODE = 1098
FIRST_AIR_DATE = datetime.datetime(1990, 1, 6, 9, tzinfo=datetime.timezone.utc)
WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
TITLES = ["Blues & Gospel", "Old-Time Fiddle", "Soul Sides <live>", "Country Roots",
          "Field Recordings", "Jug Bands & Washboards"]
DESCRIPTION = (
    "Field recordings <live> from 1950, a conversation with the fiddler of the harbour band "
    "about the tunes his father played at the fish market, and two hours of blues, gospel "
    "and work songs collected along the coast & in the hills: 78s from the collection of "
    "Maren Østergaard, a new release by the Salt Road Singers, the story of a song that "
    "travelled from a lumber camp to a church choir — and back again. Requests & letters "
    "at the end of the second hour, as every week; the playlist is on the episode's page.")


def text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;")


def feed_date(moment):
    return "%s, %02d %s %04d %02d:%02d:%02d +0000" % (
        WEEKDAYS[moment.weekday()], moment.day, MONTHS[moment.month - 1], moment.year,
        moment.hour, moment.minute, moment.second)


def item(episode, hour, archive_base):
    index = episode - FIRST_EPISODE
    aired = FIRST_AIR_DATE + datetime.timedelta(days=index, hours=hour - 1)
    name = TITLES[index % len(TITLES)]
    mp3 = "https://media.tarnwell.example/shows/%d/hour%d.mp3" % (episode, hour)
    description = text("%s, episode %d. %s" % (name, episode, DESCRIPTION))
    return (
        "\n    <item>"
        "\n      <title>%s (hour %d)</title>"
        "\n      <link>%s/archives/show/%d/</link>"
        "\n      <pubDate>%s</pubDate>"
        "\n      <enclosure url=\"%s\" length=\"%d\" type=\"audio/mpeg\" />"
        "\n      <guid>%s</guid>"
        "\n      <itunes:image href=\"https://images.tarnwell.example/episodes/%d.jpg\" />"
        "\n      <description>%s</description>"
        "\n      <itunes:summary>%s</itunes:summary>"
        "\n    </item>" % (text(name), hour, archive_base, episode, feed_date(aired), mp3,
                         57600000 + episode * 7 + hour, mp3, episode, description, description))


def main():
    empty_path, count, output_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(empty_path, encoding="utf-8", newline="") as file:
        empty = file.read()
    closing = "\n  </channel>\n</rss>"
    if not empty.endswith(closing) or "<item>" in empty:
        sys.exit("%s is not a feed without items" % empty_path)
    archive_base = empty.split("<link>", 1)[1].split("</link>", 1)[0]
    last_episode = FIRST_EPISODE + (count - 1) // 2 if count else FIRST_EPISODE - 1
    with open(output_path, "w", encoding="utf-8", newline="") as out:
        out.write(empty[:-len(closing)])
        batch = []
        for number in range(count):
            batch.append(item(FIRST_EPISODE + number // 2, 1 + number % 2, archive_base))
            if len(batch) == 1000:
                out.write("".join(batch))
                batch.clear()
        out.write("".join(batch))
        out.write(closing)
    print(last_episode)


if __name__ == "__main__":
    main()
