#pragma once
// The engine's own small XML dialect. Every engine document goes through it:
// an element tree owned by a document, a buffered reader and a buffered
// writer. It writes one fixed form (fixed header line, double-quoted
// attributes, optional two-blank indentation) and reads that form back with a
// few tolerances; it is not a general XML parser.
//
// An element keeps its attributes as the raw text of its start tag, so
// attributes stay in the order of their first write and loading costs one
// pass over the bytes; a look-up parses that text into names and values.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/xml_values.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"

class TplxInvalidXMLException : public plat::Error {
 public:
  TplxInvalidXMLException() : plat::Error("Invalid file format") {}
  explicit TplxInvalidXMLException(const std::string& AMessage) : plat::Error(AMessage) {}
};

// Escapes an attribute value: LF, CR, '"', '&', '<', '>' become decimal
// character references; the six characters "&quot;" become "&#34;".
std::string plStrToXML(std::string_view S);
// Undoes plStrToXML and also reads "&quot;", "&amp;", "&lt;", "&gt;". A
// reference "&#...;" that is no decimal number raises plat::EConvertError.
std::string plXMLToStr(std::string_view S);
// Count blanks.
std::string Dup(std::int32_t Count);

class TplxXMLItem {
 public:
  TplxXMLItem();
  // Frees the children (without recursion, so any depth is safe), then
  // leaves the parent's list.
  ~TplxXMLItem();
  TplxXMLItem(const TplxXMLItem&) = delete;
  TplxXMLItem& operator=(const TplxXMLItem&) = delete;

  // A new empty last child.
  TplxXMLItem* Add();
  TplxXMLItem* Add(std::string_view AName);
  // Makes Item the last child, owned by this one from now on; an item that
  // still has a parent leaves that parent's list. This item itself or one
  // of its ancestors is refused (EListError) and stays with the caller.
  TplxXMLItem* AddItem(std::unique_ptr<TplxXMLItem>&& Item);
  // The same at the given child index (0..Count).
  TplxXMLItem* InsertItem(std::int32_t Index, std::unique_ptr<TplxXMLItem>&& Item);
  // Takes this item out of its parent's list; the caller owns it. An item
  // without a parent is owned elsewhere and is refused (EListError).
  std::unique_ptr<TplxXMLItem> Extract();
  // Frees all children; an Unloadable item is then no longer Loaded.
  void Clear();
  // True when AItem is this item or one of its ancestors.
  bool HasAncestor(const TplxXMLItem* AItem) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TplxXMLItem* Items(std::int32_t Index) const;
  std::int32_t IndexOf(const TplxXMLItem* Item) const;
  // First child whose name equals AName ignoring letter case; -1 if none.
  std::int32_t Find(std::string_view AName) const;
  // That child, or a new child of that name.
  TplxXMLItem* FindItem(std::string_view AName);
  TplxXMLItem* Root();

  const std::string& Name() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  // The attribute list as written in the start tag, values escaped.
  const std::string& Text() const { return FText; }
  void SetText(std::string Value) { FText = std::move(Value); }
  const std::string& Value() const { return FValue; }
  void SetValue(std::string Value) { FValue = std::move(Value); }
  TplxXMLItem* Parent() const { return FParent; }
  void* Data() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool Value) { FLoaded = Value; }
  bool Unloadable() const { return FUnloadable; }
  void SetUnloadable(bool Value) { FUnloadable = Value; }
  // Where the element starts in the document's backing stream.
  std::int64_t Offset() const { return FOffset; }
  void SetOffset(std::int64_t Value) { FOffset = Value; }

  // Attributes by name, ignoring ASCII letter case; a missing one reads "".
  std::string Prop(std::string_view AName) const;
  void SetProp(std::string_view AName, std::string_view AValue);
  bool PropExists(std::string_view AName) const;
  void DeleteProp(std::string_view AName);

  std::int32_t IntProp(std::string_view AName) const { return plxXMLStrToInt(Prop(AName)); }
  void SetIntProp(std::string_view AName, std::int32_t V) { SetProp(AName, plxXMLIntToStr(V)); }
  std::int64_t Int64Prop(std::string_view AName) const { return plxXMLStrToInt64(Prop(AName)); }
  void SetInt64Prop(std::string_view AName, std::int64_t V) { SetProp(AName, plxXMLInt64ToStr(V)); }
  bool BoolProp(std::string_view AName) const { return plxXMLStrToBool(Prop(AName)); }
  void SetBoolProp(std::string_view AName, bool V) { SetProp(AName, plxXMLBoolToStr(V)); }
  double FloatProp(std::string_view AName) const { return plxXMLStrToFloat(Prop(AName)); }
  void SetFloatProp(std::string_view AName, double V) { SetProp(AName, plxXMLFloatToStr(V)); }
  void SetExactFloatProp(std::string_view AName, double V) {
    SetProp(AName, plxXMLFloatToExactStr(V));
  }
  double DateProp(std::string_view AName) const { return plxXMLStrToDate(Prop(AName)); }
  void SetDateProp(std::string_view AName, double V) { SetProp(AName, plxXMLDateToStr(V)); }

 private:
  struct TAttr {
    std::size_t Name = std::string::npos;  // where the name starts in FText
    std::size_t Value = 0;                 // the first byte after the opening quote
    std::size_t Close = 0;                 // the closing quote, npos when missing
  };
  // The first attribute of that name (ASCII letters folded); Name npos when none.
  TAttr FindProp(std::string_view AName) const;
  void Detach();

  void* FData = nullptr;
  std::vector<std::unique_ptr<TplxXMLItem>> FItems;
  bool FLoaded = true;
  bool FModified = false;
  bool FUnloadable = false;
  std::int64_t FOffset = 0;
  std::string FName;
  TplxXMLItem* FParent = nullptr;
  std::string FText;
  std::string FValue;
};

class TplxXMLReader {
 public:
  static constexpr std::size_t cplBufferSize = 4096;
  // A start tag longer than this is taken for a damaged file.
  static constexpr std::size_t cplMaxTagSize = 64u * 1024 * 1024;
  // Elements nested deeper than this are refused: the engine's own
  // documents (layouts, cube documents) stay below a dozen levels.
  static constexpr std::size_t cplMaxDepth = 64;

  // Reads from the stream's position up to its present size.
  explicit TplxXMLReader(plat::Stream& AStream);
  // Leaves the stream just after the last byte consumed.
  ~TplxXMLReader();
  TplxXMLReader(const TplxXMLReader&) = delete;
  TplxXMLReader& operator=(const TplxXMLReader&) = delete;

  // Stream position of the next byte to consume.
  std::int64_t Position() const { return FPosition; }
  void SetPosition(std::int64_t Value);
  std::int64_t Size() const { return FSize; }
  bool OldFormat() const { return FOldFormat; }
  // Attribute texts are decoded as ANSI (Windows-1252) instead of UTF-8.
  void SetOldFormat(bool Value) { FOldFormat = Value; }
  // True when the stream ended inside an element.
  bool Truncated() const { return FTruncated; }

  // Reads the "<?xml ...?>" line; sets OldFormat for a bare version 1.0 header.
  void ReadHeader();
  // Reads one tag; Name is empty at the end of the stream. Value is the text
  // before the tag, trimmed.
  void ReadItem(std::string& AName, std::string& AText, std::string& AValue);
  // Reads one element into Item. Without ReadChildren the elements flagged
  // for partial loading are left in the stream.
  void ReadRootItem(TplxXMLItem* Item, bool ReadChildren);
  [[noreturn]] void RaiseException();

 private:
  // Next byte, or -1 at the end.
  int NextByte() {
    if (FBufPos == FBufEnd && !ReadBuffer()) return -1;
    ++FPosition;
    return static_cast<unsigned char>(FBuffer[FBufPos++]);
  }
  bool ReadBuffer();

  plat::Stream& FStream;
  char FBuffer[cplBufferSize];
  std::int32_t FBufPos = 0;
  std::int32_t FBufEnd = 0;
  std::int64_t FPosition = 0;
  std::int64_t FSize = 0;
  bool FOldFormat = false;
  bool FTruncated = false;
};

class TplxXMLWriter {
 public:
  static constexpr std::size_t cplBufferSize = 4096;

  explicit TplxXMLWriter(plat::Stream& AStream);
  TplxXMLWriter(const TplxXMLWriter&) = delete;
  TplxXMLWriter& operator=(const TplxXMLWriter&) = delete;

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool Value) { FAutoIndent = Value; }
  plat::Stream* TempStream() const { return FTempStream; }
  // The stream that unloaded items are read back from, and whether its
  // attribute texts are ANSI.
  void SetTempStream(plat::Stream* Value, bool OldFormat = false) {
    FTempStream = Value;
    FTempOldFormat = OldFormat;
  }

  void WriteHeader();
  // The element's start line (or its whole line when it has no children).
  void WriteItem(const TplxXMLItem* Item, std::int32_t Level);
  // The whole subtree, then a flush.
  void WriteRootItem(TplxXMLItem* Item);
  void WriteLn(std::string_view Line);
  void FlushBuffer();

 private:
  void WriteEnd(const TplxXMLItem* Item, std::int32_t Level);

  bool FAutoIndent = false;
  bool FTempOldFormat = false;
  std::string FBuffer;
  plat::Stream& FStream;
  plat::Stream* FTempStream = nullptr;
};

// Reads the element at Offset of Stream (with its children) back into an
// unloaded Item, which keeps its attribute text; Item is Loaded afterwards.
void plxLoadXMLItemFrom(plat::Stream& Stream, bool OldFormat, TplxXMLItem* Item);

class TplxXMLDocument {
 public:
  TplxXMLDocument();
  ~TplxXMLDocument();
  TplxXMLDocument(const TplxXMLDocument&) = delete;
  TplxXMLDocument& operator=(const TplxXMLDocument&) = delete;

  // Empties the root and drops the backing stream and temporary file.
  void Clear();
  void SaveToStream(plat::Stream& AStream);
  // Loads everything; the stream stays the caller's.
  void LoadFromStream(plat::Stream& AStream);
  // With AllowPartialLoading the elements flagged for it stay in the stream,
  // which the document then keeps as its backing stream.
  void LoadFromStream(std::unique_ptr<plat::Stream> AStream, bool AllowPartialLoading);
  // Replaces the file as a whole, then loads it again.
  void SaveToFile(const std::string& FileName);
  // Loads partially; the file stays open until Clear, the next load or the end.
  void LoadFromFile(const std::string& FileName);
  void LoadItem(TplxXMLItem* Item);
  void UnloadItem(TplxXMLItem* Item);
  void CreateTempFile();
  void DeleteTempFile();

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool Value) { FAutoIndent = Value; }
  TplxXMLItem* Root() const { return FRoot.get(); }
  const std::string& TempDir() const { return FTempDir; }
  void SetTempDir(std::string Value) { FTempDir = std::move(Value); }
  bool OldVersion() const { return FOldVersion; }
  // The last load met the end of its stream before the end of the root
  // element: the tree holds what was there. Callers that need a whole
  // document refuse it.
  bool Truncated() const { return FTruncated; }

 private:
  void LoadInternal(plat::Stream& AStream, bool AllowPartialLoading);

  bool FAutoIndent = false;
  std::unique_ptr<TplxXMLItem> FRoot;
  std::string FTempDir;
  std::string FTempFile;
  std::unique_ptr<plat::Stream> FTempStream;
  bool FTempFileCreated = false;
  bool FTempStreamOld = false;  // attribute texts of FTempStream are ANSI
  bool FOldVersion = false;
  bool FTruncated = false;
};
