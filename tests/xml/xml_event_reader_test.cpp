/*
 * Reads the same documents through the event reader and through expat alone, and requires equal
 * event lines, end kind and error from both. A transcript handler collects the events, and a small
 * struct pairs them with how the reading ended. The input is a file, a pipe or a file already read
 * partway. The stopping test compares with a fixed list of events instead.
 */
#include "xml/xml_event_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "support/temporary_file.h"
#include "support/xml_transcript.h"
#include "xml/expat_event_reader.h"

namespace veldcast::xml {
namespace {

using veldcast::testing::file_holding;
using veldcast::testing::XmlTranscript;

// The read end of a pipe that holds `content` (small enough for the pipe's buffer).
FileHandle pipe_holding(std::string_view content) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  // Without this close the reader would wait for more data after the content instead of meeting
  // the end of the file.
  close(ends[1]);
  return FileHandle(fdopen(ends[0], "r"));
}

struct Reading {
  std::vector<std::string> events;
  XmlReadEnd end;
};

// A stop_at_text of 2 ends the reading at the second text. The comparisons with expat leave it at
// 0 and expect the reading to run to the document's end or its error.
Reading read(FileHandle file, std::size_t stop_at_text = 0, const XmlReadOptions& options = {}) {
  XmlTranscript transcript(stop_at_text);
  XmlReadEnd end = read_xml_events(file.get(), transcript, options);
  return {transcript.lines(), std::move(end)};
}

Reading read_with_expat(std::string_view document) {
  XmlTranscript transcript;
  // The temporary handle lives until the end of this statement, so the file stays open during the
  // whole reading.
  XmlReadEnd end = read_expat_xml_events(file_holding(document).get(), transcript);
  return {transcript.lines(), std::move(end)};
}

// An event repeated or lost at the handover shows in the event lines even when both readings end
// alike.
void expect_same(const Reading& reading, const Reading& expected) {
  EXPECT_EQ(reading.events, expected.events);
  EXPECT_EQ(reading.end.kind, expected.end.kind);
  EXPECT_EQ(reading.end.error, expected.end.error);
}

// Documents on which the plain reader hands over to expat after some events,
// at the start, or not at all.
const std::vector<std::string> kDocuments = {
    "<a><b>1</b><b>2</b>\n<!-- later --><b>3</b></a>",
    "<a><b>1</b><b>2</b></a>\n<!-- after the root -->",
    "<a><b>1</b><b x=\"1\" x=\"2\">2</b></a>",
    "<a><b>1</b>&nbsp;</a>",
    "<a><b>1</b><b>2</b>",
    "<?xml version=\"1.0\"?>\n<a><b>1</b></a>",
    "<a><b>1</b><b>2</b></a>",
};

// Also with chunks so small that both readers meet boundaries everywhere.
TEST(XmlEventReader, HandsEveryEventOnOnceWhereExpatTakesOver) {
  // Three of the documents are not well-formed, through a repeated attribute, an undeclared entity
  // and a missing end tag, so the errors are compared too.
  for (const std::string& document : kDocuments) {
    for (const std::size_t chunk_size : {std::size_t{1}, std::size_t{3}, XmlReadOptions{}.chunk_size}) {
      SCOPED_TRACE(document + " in chunks of " + std::to_string(chunk_size));
      expect_same(read(file_holding(document), 0, {.chunk_size = chunk_size}), read_with_expat(document));
    }
  }
}

// A pipe cannot be rewound, so bytes consumed before a handover could not be read a second time.
TEST(XmlEventReader, ReadsAFileThatCannotSeekWithExpatAlone) {
  for (const std::string& document : kDocuments) {
    SCOPED_TRACE(document);
    expect_same(read(pipe_holding(document)), read_with_expat(document));
  }
}

TEST(XmlEventReader, TakesOverFromWhereTheFileWasWhenTheReadingBegan) {
  const std::string document = "<a><b>1</b><!-- c --><b>2</b></a>";
  FileHandle file = file_holding("ignored" + document);
  // Skips the seven bytes of "ignored". A handover that went back to offset 0 would feed them to
  // expat and give a different result.
  std::fseek(file.get(), 7, SEEK_SET);
  expect_same(read(std::move(file)), read_with_expat(document));
}

TEST(XmlEventReader, StopsWhereTheHandlerAsksAlsoAfterTakingOver) {
  // The comment stands nowhere, before the first text, or between the first and second. In the
  // last document the count of texts has to carry on across the handover for the reading to stop
  // at "2".
  for (const std::string document : {"<a><b>1</b><b>2</b><b>3</b></a>", "<a><!----><b>1</b><b>2</b><b>3</b></a>",
                                     "<a><b>1</b><!----><b>2</b><b>3</b></a>"}) {
    SCOPED_TRACE(document);
    const Reading reading = read(file_holding(document), /*stop_at_text=*/2);
    EXPECT_EQ(reading.end.kind, XmlReadEnd::Kind::kStopped);
    EXPECT_EQ(reading.events, (std::vector<std::string>{"<a>", "<b>", "text:1", "</b>", "<b>", "text:2"}));
  }
}

}  // namespace
}  // namespace veldcast::xml
