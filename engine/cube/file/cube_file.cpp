/*
 * Writes a cube as a signature followed by an optionally deflated body, and reads such a body into
 * a cube or appends its rows to one. A read is one forward pass: signature, end test, opening of
 * the body, header, then the sections in the order they were written. Each section starts where
 * the one before stopped, so an item read too short or too long shifts everything behind it. The
 * slice layouts come last and are not applied here: they are checked, copied to memory and handed
 * to the content as pending.
 */
#include "engine/cube/file/cube_file.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/values/stream_primitives.h"
#include "engine/cube/values/stream_utils.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"

namespace {

void WriteText(plat::Stream& S, const char* AText) {
  S.WriteBuffer(AText, std::strlen(AText));
}

// int32 length, then the document that AWrite produced.
void WriteDocument(plat::Stream& S, plat::MemoryStream& ADoc) {
  // Writing left the position at the end of the document, so it is rewound before the copy.
  ADoc.SetPosition(0);
  WriteStream(S, ADoc);
}

// AWhat completes the sentence: "document" gives "The cube file's document is too large".
[[noreturn]] void RaiseTooLarge(const char* AWhat) {
  throw plat::EStreamError(std::string("The cube file's ") + AWhat + " is too large");
}

// Reads what WriteDocument wrote. The length is checked for sign, against the 64 MiB limit and
// against the bytes left before anything is copied. The caller gets a copy of its own, so a
// document's parser cannot run on into the next section.
std::unique_ptr<plat::MemoryStream> ReadDocument(plat::Stream& S) {
  const std::int32_t n = S.ReadValue<std::int32_t>();
  if (n < 0) throw plat::EStreamError("Stream read error");
  if (n > cplMaxCubeFileDocument) RaiseTooLarge("document");
  plxCheckBytesLeft(S, n);
  auto doc = std::make_unique<plat::MemoryStream>();
  doc->CopyFrom(S, n);
  doc->SetPosition(0);
  return doc;
}

// Copies ACount bytes (all that are left when negative) into AOut, or past
// them without AOut, keeping ATotal, the bytes of the section so far, within
// the slices limit.
void CopySlicesBytes(plat::Stream& S, plat::MemoryStream* AOut, std::int64_t ACount,
                     std::int64_t& ATotal) {
  std::uint8_t chunk[8192];
  // A negative count is never reduced, so that loop ends only at the end of the stream. A count of
  // 10000 is copied as 8192 and then 1808 bytes.
  for (std::int64_t left = ACount; left != 0;) {
    const std::size_t want = left < 0 ? sizeof chunk
                                      : static_cast<std::size_t>(std::min<std::int64_t>(
                                            left, static_cast<std::int64_t>(sizeof chunk)));
    const std::size_t got = S.Read(chunk, want);
    // End of data is the normal finish of an open-ended copy but an error while counted bytes are
    // still due.
    if (got == 0) {
      if (left > 0) throw plat::EStreamError("Stream read error");
      return;
    }
    ATotal += static_cast<std::int64_t>(got);
    // Checked before the write, so the chunk that crosses the limit is not stored. A caller may
    // start ATotal below zero to allow more.
    if (ATotal > cplMaxCubeFileSlices) RaiseTooLarge("slices section");
    if (AOut) AOut->WriteBuffer(chunk, got);
    if (left > 0) left -= static_cast<std::int64_t>(got);
  }
}

[[noreturn]] void RaiseUnknownFormat() {
  RaiseplError(explError, {plxResources().Get("sUnknownCubeFormat")});
}

// Value of n decimal characters: "12" gives 1 * 10 + 2 = 12. Any other character, a sign or blank
// included, makes the format unknown. Callers pass one or two digits, so the sum cannot overflow.
std::int32_t Digits(const char* p, int n) {
  std::int32_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') RaiseUnknownFormat();
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// Reads 4 bytes; true for a known signature.
bool ReadSignature(plat::Stream& S) {
  char sig[4];
  // A stream shorter than four bytes counts as an unknown signature, not as a read error.
  if (S.Read(sig, 4) != 4) return false;
  return std::memcmp(sig, cplCubeFileSignature, 4) == 0 ||
         std::memcmp(sig, cplCubeFileOldSignature, 4) == 0;
}

// Where the bytes left are not known (negative), one byte is tried and put back, so the stream
// must then be able to seek back.
bool AtEnd(plat::Stream& S) {
  const std::int64_t left = plxBytesLeft(S);
  if (left >= 0) return left == 0;
  char c;
  if (S.Read(&c, 1) == 0) return true;
  S.Seek(-1, plat::SeekOrigin::Current);
  return false;
}

void ReadCurrentBody(plat::Stream& B, const TplxCubeFileVersion& V, TplxCubeFileContent& C) {
  C.SetCaption(ReadplString(B));
  C.SetDescription(ReadplString(B));
  C.LoadSchema(*ReadDocument(B));
  C.LoadDictionaries(B);
  C.LoadRows(B);
  // Comes before the groups, which belong to fields that are not saved and get their values here.
  C.FillNotSaved();
  // Minor version 1 has no flag byte; reading one there would take the first byte of the slices
  // section.
  if (V.Minor >= 2) {
    if (B.ReadValue<std::uint8_t>() == 1) C.LoadGroups(*ReadDocument(B));
  }
  TplxPendingSlices pending;
  pending.Stream = plxReadSlicesSection(B, TplxSlicesForm::Framed);
  pending.Version = V;
  C.SetPendingSlices(std::move(pending));
}

// False when the old header says not to read on.
bool ReadOldBody(plat::Stream& B, const TplxCubeFileVersion& V, TplxCubeFileContent& C) {
  // Each item below exists only from some version on. Version 3.5, for example, has caption,
  // description, one byte and the int32, while 2.3 has just caption and int32.
  if (V.Major == 0) return false;
  C.SetCaption(V.AtLeast(1, 4) ? ReadOldString(B) : std::string());
  if (V.AtLeast(2, 3)) {
    if (V.AtLeast(2, 4)) C.SetDescription(ReadOldString(B));
    // The values of these two bytes are not used; they are read to reach the int32 behind them.
    if (V.AtLeast(3, 5)) B.ReadValue<std::uint8_t>();
    if (V.AtLeast(3, 6)) B.ReadValue<std::uint8_t>();
    // The caption, and the description from 2.4 on, have already been set when the read stops
    // here.
    if (B.ReadValue<std::int32_t>() > 0) return false;
  } else {
    C.SetDescription(std::string());
  }
  C.LoadOldFields(B, V);
  C.LoadRows(B);
  C.ConvertOldPartFields();
  TplxPendingSlices pending;
  // These three numbers stand before the layout and must be taken off first, or the raw copy below
  // would include them.
  if (V.Major == 1 && V.Minor >= 3) {
    pending.HasSelection = true;
    pending.SM = B.ReadValue<std::int32_t>();
    pending.SC = B.ReadValue<std::int32_t>();
    pending.SR = B.ReadValue<std::int32_t>();
  }
  pending.Stream = plxReadSlicesSection(B, plxSlicesForm(V));
  pending.Version = V;
  C.SetPendingSlices(std::move(pending));
  return true;
}

}  // namespace

void plxWriteCubeFile(plat::Stream& AStream, plat::CompressionLevel ALevel,
                      TplxCubeFileContent& AContent) {
  // Written to AStream itself, outside the compression, so that a reader can identify the file
  // before it inflates anything.
  WriteText(AStream, cplCubeFileSignature);
  std::unique_ptr<plat::ZCompressionStream> z;
  // Deflated on every core: saving at the strongest level is otherwise
  // the slowest part of keeping a cube.
  if (ALevel != plat::CompressionLevel::None)
    z = std::make_unique<plat::ZCompressionStream>(
        AStream, ALevel, std::max(1u, std::thread::hardware_concurrency()));
  plat::Stream& body = z ? static_cast<plat::Stream&>(*z) : AStream;

  WriteText(body, cplCubeFileHeader);
  char version[8];
  // Two digits each, padded with zeros: 1 and 2 give "01.02", the five characters
  // plxReadCubeFileHeader expects.
  std::snprintf(version, sizeof version, "%.2d.%.2d", cplCubeFileMajorVersion,
                cplCubeFileMinorVersion);
  WriteText(body, version);
  WriteplString(body, AContent.Caption());
  WriteplString(body, AContent.Description());
  {
    // Built in memory because the length goes in front of the bytes.
    plat::MemoryStream doc;
    AContent.SaveSchema(doc);
    WriteDocument(body, doc);
  }
  AContent.SaveDictionaries(body);
  AContent.SaveRows(body);
  {
    plat::MemoryStream doc;
    // The flag byte tells the reader whether a document follows; without one, whatever SaveGroups
    // put into doc is dropped.
    if (AContent.SaveGroups(doc)) {
      body.WriteValue<std::uint8_t>(1);
      WriteDocument(body, doc);
    } else {
      body.WriteValue<std::uint8_t>(0);
    }
  }
  AContent.SaveSlices(body);
  if (z) z->Flush();
}

void plxSaveCubeFile(const std::string& AFileName, plat::CompressionLevel ALevel,
                     TplxCubeFileContent& AContent) {
  plat::ReplaceFile(plxResolveCubeFileName(AFileName),
                    [&](plat::Stream& S) { plxWriteCubeFile(S, ALevel, AContent); });
}

// Looks at the first seven bytes and steps back over as many as it got, so the header is still
// unread on return. Anything without a known header, a short body included, is taken as
// compressed. AHolder must live as long as the returned reference; it is not set for a plain body.
plat::Stream& plxOpenCubeFileBody(plat::Stream& AStream, std::unique_ptr<plat::Stream>& AHolder) {
  char head[7];
  const std::size_t n = AStream.Read(head, sizeof head);
  AStream.Seek(-static_cast<std::int64_t>(n), plat::SeekOrigin::Current);
  if (n == sizeof head && (std::memcmp(head, cplCubeFileHeader, 7) == 0 ||
                           std::memcmp(head, cplCubeFileOldHeader, 7) == 0))
    return AStream;
  // Inflated as it is read, never whole: what a body makes the reader
  // inflate is bounded by what its sections ask for (and, for a body large
  // enough to gain from it, a few chunks inflated ahead on a second thread
  // while the reader takes them in).
  std::int64_t compressed = cplCubeFileReadAheadBytes;
  try {
    compressed = AStream.Remaining();
  } catch (const plat::EStreamError&) {
    // A stream that cannot tell its size: taken as large.
  }
  // With 300000 bytes remaining the body is inflated ahead, as that is above 262144; with 100000
  // it is inflated on read.
  AHolder = std::make_unique<plat::ZDecompressionStream>(
      AStream, compressed >= cplCubeFileReadAheadBytes
                   ? plat::ZDecompressionStream::Inflate::Ahead
                   : plat::ZDecompressionStream::Inflate::OnRead);
  return *AHolder;
}

// The current form has major version 1 too, so Old must be tested before the major number.
TplxSlicesForm plxSlicesForm(const TplxCubeFileVersion& AVersion) {
  if (!AVersion.Old || AVersion.Major >= 3) return TplxSlicesForm::Framed;
  return AVersion.Major == 2 ? TplxSlicesForm::Counted : TplxSlicesForm::Raw;
}

// The copy keeps the count and the lengths, so TplxSlicesManager can parse it by the same form.
std::unique_ptr<plat::MemoryStream> plxReadSlicesSection(plat::Stream& ABody,
                                                         TplxSlicesForm AForm) {
  auto out = std::make_unique<plat::MemoryStream>();
  std::int64_t total = 0;
  if (AForm == TplxSlicesForm::Raw) {
    CopySlicesBytes(ABody, out.get(), -1, total);
    out->SetPosition(0);
    return out;
  }
  std::uint8_t count[4];
  // Read as plain bytes because a section that ends early is accepted here, not raised.
  const std::size_t got = ABody.Read(count, 4);
  total = static_cast<std::int64_t>(got);
  if (got > 0) out->WriteBuffer(count, got);
  if (got < 4) {
    // A section too short for its count holds no layouts.
    out->SetPosition(0);
    return out;
  }
  // Lowest byte first: 3, 0, 0, 0 gives 3. A top byte of 128 or more gives a negative count,
  // refused next.
  const std::int32_t n =
      static_cast<std::int32_t>(std::uint32_t(count[0]) | std::uint32_t(count[1]) << 8 |
                                std::uint32_t(count[2]) << 16 | std::uint32_t(count[3]) << 24);
  if (n < 0) throw plat::EStreamError("Stream read error");
  if (AForm == TplxSlicesForm::Counted) {
    CopySlicesBytes(ABody, out.get(), -1, total);
    // Layouts without lengths take at least a byte each.
    if (n > total - 4) throw plat::EStreamError("Stream read error");
    out->SetPosition(0);
    return out;
  }
  // Every block is there as its length says, or the read fails here, before
  // the cube is active.
  if (n > cplMaxCubeFileSlices / 4) RaiseTooLarge("slices section");
  plxCheckBytesLeft(ABody, std::int64_t(n) * 4);
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t length = ABody.ReadValue<std::int32_t>();
    if (length < 0) throw plat::EStreamError("Stream read error");
    out->WriteValue<std::int32_t>(length);
    // Lengths use up the limit as well as the bytes they describe.
    total += 4;
    plxCheckBytesLeft(ABody, length);
    CopySlicesBytes(ABody, out.get(), length, total);
  }
  // Nothing reads what may follow the blocks: it is only passed over (to
  // the end of a compressed body, whose checksum then vouches for it all).
  CopySlicesBytes(ABody, nullptr, -1, total);
  out->SetPosition(0);
  return out;
}

TplxCubeFileVersion plxReadCubeFileHeader(plat::Stream& ABody) {
  char head[7];
  if (ABody.Read(head, 7) != 7) RaiseUnknownFormat();
  TplxCubeFileVersion v;
  char digits[5];
  if (std::memcmp(head, cplCubeFileHeader, 7) == 0) {
    ABody.ReadBuffer(digits, 5);
    // In "01.02" the digits are at 0 and 3; the character between them is not checked.
    v.Major = Digits(digits, 2);
    v.Minor = Digits(digits + 3, 2);
  } else if (std::memcmp(head, cplCubeFileOldHeader, 7) == 0) {
    ABody.ReadBuffer(digits, 3);
    // In "3.5" the digits are at 0 and 2.
    v.Major = Digits(digits, 1);
    v.Minor = Digits(digits + 2, 1);
    v.Old = true;
  } else {
    RaiseUnknownFormat();
  }
  return v;
}

TplxCubeFileRead plxReadCubeFile(plat::Stream& AStream, TplxCubeFileContent& AContent) {
  if (!ReadSignature(AStream)) return TplxCubeFileRead::UnknownSignature;
  // Comes after the signature test, so a foreign file leaves the cube alone. From here on the
  // previous content is gone, even when the result is Empty or Stopped or an error is raised.
  AContent.BeginLoad();
  if (AtEnd(AStream)) return TplxCubeFileRead::Empty;
  std::unique_ptr<plat::Stream> holder;
  plat::Stream& body = plxOpenCubeFileBody(AStream, holder);
  const TplxCubeFileVersion v = plxReadCubeFileHeader(body);
  if (!v.Old) {
    ReadCurrentBody(body, v, AContent);
    return TplxCubeFileRead::Loaded;
  }
  return ReadOldBody(body, v, AContent) ? TplxCubeFileRead::Loaded : TplxCubeFileRead::Stopped;
}

TplxCubeFileRead plxAppendCubeFile(plat::Stream& AStream, TplxCubeFileContent& AContent) {
  if (!ReadSignature(AStream)) return TplxCubeFileRead::UnknownSignature;
  AContent.BeginAppend();
  if (AtEnd(AStream)) return TplxCubeFileRead::Rejected;
  std::unique_ptr<plat::Stream> holder;
  plat::Stream& body = plxOpenCubeFileBody(AStream, holder);
  char head[7];
  // Where plxReadCubeFile raises or reads the old form, an append answers Rejected for any header
  // but the current one.
  if (body.Read(head, 7) != 7 || std::memcmp(head, cplCubeFileHeader, 7) != 0)
    return TplxCubeFileRead::Rejected;
  char version[5];
  body.ReadBuffer(version, 5);
  // Caption and description are read only to get past them; the cube keeps its own.
  ReadplString(body);
  ReadplString(body);
  // Must pass before the dictionaries and rows below are added, so that a file with other fields
  // adds no data.
  if (!AContent.CheckSchema(*ReadDocument(body))) return TplxCubeFileRead::Rejected;
  AContent.AppendDictionaries(body);
  AContent.AppendRows(body);
  // The rest is not used, but a compressed body is read to its end so that
  // its checksum vouches for the rows; it may hold no more than a body can.
  if (holder) {
    // Starts at -67108869, which leaves room for a flag byte, a length and a full groups document
    // on top of the slices limit.
    std::int64_t total = -(1 + 4 + cplMaxCubeFileDocument);  // the groups item may come first
    CopySlicesBytes(body, nullptr, -1, total);
  }
  return TplxCubeFileRead::Loaded;
}

std::string plxCubeFileReadText(TplxCubeFileRead AResult) {
  switch (AResult) {
    case TplxCubeFileRead::UnknownSignature:
      return "Unknown cube file signature";
    case TplxCubeFileRead::Empty:
    case TplxCubeFileRead::Stopped:
      return "The cube file holds no cube";
    case TplxCubeFileRead::Rejected:
      return "The cube file does not match the cube's fields";
    case TplxCubeFileRead::Failed:
      return "The cube file could not be read";
    case TplxCubeFileRead::Loaded:
      break;
  }
  return {};
}

TplxCubeFileRead plxReadCubeFileFromFile(const std::string& AFileName,
                                         TplxCubeFileContent& AContent, bool AAppend,
                                         std::string* AError) {
  // Opening is inside the try, so a file that cannot be opened gives Failed too.
  try {
    plat::FileStream file(plxResolveCubeFileName(AFileName), plat::FileMode::OpenRead);
    const TplxCubeFileRead r =
        AAppend ? plxAppendCubeFile(file, AContent) : plxReadCubeFile(file, AContent);
    if (AError) *AError = plxCubeFileReadText(r);
    return r;
  } catch (const std::exception& e) {
    // Nothing is undone here: content changed before the error stays changed.
    if (AError) *AError = e.what();
    return TplxCubeFileRead::Failed;
  }
}

// With the program folder "/opt/app", "data/a" and "./data/a" both give "/opt/app/data/a", while
// "a" and "/x/a" come back unchanged. "./a" has a folder part and gives "/opt/app/a".
std::string plxResolveCubeFileName(const std::string& AFileName,
                                   const std::string& AProgramFolder) {
  if (AFileName.empty() || AFileName[0] == '/') return AFileName;
  if (plat::ExtractFilePath(AFileName).empty()) return AFileName;
  std::string name = AFileName;
  while (name.rfind("./", 0) == 0) name.erase(0, 2);
  return plat::IncludeTrailingPathDelimiter(AProgramFolder) + name;
}

std::string plxResolveCubeFileName(const std::string& AFileName) {
  return plxResolveCubeFileName(AFileName, plat::ProgramFolder());
}
