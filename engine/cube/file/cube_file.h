#pragma once
// The cube file: the signature "MDC2" (or the older "MDC1"), then a body that
// is a zlib stream or, when saved without compression, plain. The body starts
// with the header "MDCUB2 " and the version "01.02", then caption,
// description, field schema, dictionaries, rows, the groups of fields that are
// not saved and the attached slice layouts. Older bodies start "MDCube " and a
// one-digit version.
//
// This unit owns the framing and the order of the sections; what a section
// holds is read and written by the cube through TplxCubeFileContent.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/stream.h"
#include "platform/rtl/zlib_stream.h"

inline constexpr char cplCubeFileSignature[] = "MDC2";
inline constexpr char cplCubeFileOldSignature[] = "MDC1";
inline constexpr char cplCubeFileHeader[] = "MDCUB2 ";
inline constexpr char cplCubeFileOldHeader[] = "MDCube ";
inline constexpr std::int32_t cplCubeFileMajorVersion = 1;
inline constexpr std::int32_t cplCubeFileMinorVersion = 2;
// Stated limits of the parts of a body whose real sizes are small: an
// engine document inside the file (the field schema, the groups document)
// and the slices section with whatever follows it. A body is read as it is
// inflated, so these and the sections' own counts bound what a damaged or
// hostile file can make the reader inflate and hold.
inline constexpr std::int64_t cplMaxCubeFileDocument = 64 * 1024 * 1024;
inline constexpr std::int64_t cplMaxCubeFileSlices = 64 * 1024 * 1024;

struct TplxCubeFileVersion {
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  bool Old = false;
  // Major.Minor is at least AMajor.AMinor.
  bool AtLeast(std::int32_t AMajor, std::int32_t AMinor) const {
    return Major > AMajor || (Major == AMajor && Minor >= AMinor);
  }
};

// The slices section kept after a read until the slices take their layouts.
struct TplxPendingSlices {
  std::unique_ptr<plat::MemoryStream> Stream;
  TplxCubeFileVersion Version;
  // The selection old files of version 1.3 to 1.9 store for their one slice.
  bool HasSelection = false;
  std::int32_t SM = 0, SC = 0, SR = 0;
};

// What the sections of a cube file are read into and written from.
class TplxCubeFileContent {
 public:
  virtual ~TplxCubeFileContent() = default;

  // ---- writing
  virtual std::string Caption() = 0;
  virtual std::string Description() = 0;
  // The field schema document.
  virtual void SaveSchema(plat::Stream& ADoc) = 0;
  // Every saved field's dictionary block, depth first.
  virtual void SaveDictionaries(plat::Stream& AStream) = 0;
  // The row section (through the save filter when one is set).
  virtual void SaveRows(plat::Stream& AStream) = 0;
  // The groups document of fields that are not saved; false when it got no child.
  virtual bool SaveGroups(plat::Stream& ADoc) = 0;
  // int32 S, then S slice layouts, each with its int32 length.
  virtual void SaveSlices(plat::Stream& AStream) = 0;

  // ---- reading the current form
  // Drops the rows and the fields.
  virtual void BeginLoad() = 0;
  virtual void SetCaption(const std::string& AText) = 0;
  virtual void SetDescription(const std::string& AText) = 0;
  // Makes the fields from the schema document (positioned at 0).
  virtual void LoadSchema(plat::Stream& ADoc) = 0;
  virtual void LoadDictionaries(plat::Stream& AStream) = 0;
  virtual void LoadRows(plat::Stream& AStream) = 0;
  // Computes what the file does not hold (fields and parts that are not saved).
  virtual void FillNotSaved() = 0;
  // Adds the groups of the document (positioned at 0) to the fields.
  virtual void LoadGroups(plat::Stream& ADoc) = 0;
  virtual void SetPendingSlices(TplxPendingSlices APending) = 0;

  // ---- reading the old form, after the old header's own items
  // Legacy field records, then legacy dictionary blocks.
  virtual void LoadOldFields(plat::Stream& AStream, const TplxCubeFileVersion& AVersion) = 0;
  // Turns "#" fields back into date and time parts of their masters.
  virtual void ConvertOldPartFields() {}

  // ---- appending a current-form body
  // The signature was known: the append starts.
  virtual void BeginAppend() {}
  // True when the schema document (positioned at 0) matches the fields.
  virtual bool CheckSchema(plat::Stream& ADoc) = 0;
  virtual void AppendDictionaries(plat::Stream& AStream) = 0;
  virtual void AppendRows(plat::Stream& AStream) = 0;
};

// Writes the whole file at the stream's position. The compressed body is
// finished even when the content raised, and the error passes on.
void plxWriteCubeFile(plat::Stream& AStream, plat::CompressionLevel ALevel,
                      TplxCubeFileContent& AContent);

// Writes the file through a temporary file renamed over AFileName, so that a
// failed save keeps the previous file. Raises on failure.
void plxSaveCubeFile(const std::string& AFileName, plat::CompressionLevel ALevel,
                     TplxCubeFileContent& AContent);

enum class TplxCubeFileRead {
  UnknownSignature,  // nothing was read or changed
  Empty,             // the stream ends after the signature
  Stopped,           // an old body whose header says not to read on
  Loaded,            // for an append: appended
  Rejected,          // append only: an old body or a different schema
  Failed,            // file only: it could not be opened or read
};

// Why a read or append ended as it did; empty for Loaded.
std::string plxCubeFileReadText(TplxCubeFileRead AResult);

// Reads a cube file from the stream into AContent. Damaged input raises
// (EplError for an unknown header, EStreamError for data that cannot be read).
TplxCubeFileRead plxReadCubeFile(plat::Stream& AStream, TplxCubeFileContent& AContent);
// Appends the rows of a cube file with the same schema.
TplxCubeFileRead plxAppendCubeFile(plat::Stream& AStream, TplxCubeFileContent& AContent);

// The same for a file name (resolved as cube file names are). Errors do not
// pass on: they give Failed. AError, when given, gets the reason whenever the
// result is not Loaded.
TplxCubeFileRead plxReadCubeFileFromFile(const std::string& AFileName,
                                         TplxCubeFileContent& AContent, bool AAppend,
                                         std::string* AError = nullptr);

// The body of a cube file whose signature has been read: the stream itself
// when the body is plain, else a decompressor over it (held in AHolder) that
// inflates only as the sections are read. Such a body cannot tell its size:
// its readers grow their structures as the data arrives instead of trusting
// counts.
// A compressed body of cplCubeFileReadAheadBytes or more is inflated ahead on
// a second thread; a smaller one costs less inflated as it is read.
inline constexpr std::int64_t cplCubeFileReadAheadBytes = 256 * 1024;
plat::Stream& plxOpenCubeFileBody(plat::Stream& AStream, std::unique_ptr<plat::Stream>& AHolder);
// How the slices section of a body is laid out: int32 S and S blocks of
// int32 length and bytes (current form, old form 3.x); int32 S and S layouts
// one after the other (old form 2.x); one layout as it stands (older).
enum class TplxSlicesForm { Framed, Counted, Raw };
TplxSlicesForm plxSlicesForm(const TplxCubeFileVersion& AVersion);
// Reads the body's last part, from the slices section to the end, checking
// the counts and lengths of its form on the way; the copy is positioned at 0.
// A compressed body is read to its end, so its checksum is verified.
std::unique_ptr<plat::MemoryStream> plxReadSlicesSection(plat::Stream& ABody, TplxSlicesForm AForm);
// Reads and checks the header; raises EplError for an unknown one.
TplxCubeFileVersion plxReadCubeFileHeader(plat::Stream& ABody);

// The path of a cube file named AFileName: absolute when it starts with '/';
// a relative name with a folder part lies below AProgramFolder; a bare file
// name is used as it stands. Never looks at or changes the current directory.
std::string plxResolveCubeFileName(const std::string& AFileName, const std::string& AProgramFolder);
std::string plxResolveCubeFileName(const std::string& AFileName);
