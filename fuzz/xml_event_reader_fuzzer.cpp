// Reads arbitrary bytes with the plain reader, with expat alone and with the
// two together, and fails when they disagree: a document the plain reader
// takes whole must give expat's events and end; otherwise the events it handed
// on must be the first of expat's, and the two together must give exactly
// expat's events, end and error. Each input is read in chunks of a size that
// follows from it (chunk_size.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/file_handle.h"
#include "chunk_size.h"
#include "support/xml_transcript.h"
#include "xml/expat_event_reader.h"
#include "xml/plain_event_reader.h"
#include "xml/xml_event_reader.h"

namespace {

using veldcast::FileHandle;
using veldcast::testing::XmlTranscript;
namespace xml = veldcast::xml;

FileHandle open_bytes(const std::uint8_t* data, std::size_t size) {
  // fmemopen needs a writable buffer type but only reads it in mode "r".
  return FileHandle(size == 0 ? std::fopen("/dev/null", "r")
                              : fmemopen(const_cast<std::uint8_t*>(data), size, "r"));
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const xml::XmlReadOptions options{.chunk_size = fuzz_chunk_size(data, size)};
  XmlTranscript expat;
  FileHandle expat_file = open_bytes(data, size);
  if (!expat_file) return 0;
  const xml::XmlReadEnd expat_end = xml::read_expat_xml_events(expat_file.get(), expat, options);

  XmlTranscript plain;
  const xml::PlainReadEnd plain_end = xml::read_plain_xml_events(open_bytes(data, size).get(), plain, options);
  require(plain_end.events == plain.lines().size());
  if (plain_end.kind == xml::PlainReadEnd::Kind::kEndOfDocument) {
    require(expat_end.kind == xml::XmlReadEnd::Kind::kEndOfDocument);
    require(plain.lines() == expat.lines());
  } else {
    require(plain.lines().size() <= expat.lines().size());
    for (std::size_t i = 0; i < plain.lines().size(); ++i) require(plain.lines()[i] == expat.lines()[i]);
  }

  XmlTranscript both;
  const xml::XmlReadEnd both_end = xml::read_xml_events(open_bytes(data, size).get(), both, options);
  require(both.lines() == expat.lines());
  require(both_end.kind == expat_end.kind && both_end.error == expat_end.error);
  return 0;
}
