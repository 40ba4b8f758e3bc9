#pragma once
// Value processors: for each value type, how a value sits in a dictionary node,
// how two values are ordered and hashed, how a value becomes a variant and back,
// how it is streamed and how it is shown.
//
// A node is an int32 Index followed directly by the value. Nodes live at stable
// addresses in memory that the dictionary provides (GetSize bytes, aligned to
// cplUValueAlignment); the processor constructs and destroys them there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/cube/values/data_type.h"
#include "engine/cube/values/raw_value.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

struct TplxQSStack;
class TplxFormat;  // display format, built with the display-format code

// ---------------------------------------------------------------------------
// Nodes

struct TplxCommonUV {
  std::int32_t Index = 0;
};

template <typename T>
struct TplxValueUV : TplxCommonUV {
  T Value{};
};

using TplxNotImplementedUV = TplxValueUV<std::uint8_t>;  // always 0
using TplxIntegerUV = TplxValueUV<std::int32_t>;         // also day number, ms of day
using TplxByteUV = TplxValueUV<std::uint8_t>;
using TplxShortIntUV = TplxValueUV<std::int8_t>;
using TplxWordUV = TplxValueUV<std::uint16_t>;
using TplxSmallIntUV = TplxValueUV<std::int16_t>;
using TplxLargeIntUV = TplxValueUV<std::int64_t>;
using TplxDateTimeUV = TplxValueUV<double>;  // days since 1899-12-30, time as fraction
using TplxDoubleUV = TplxValueUV<double>;
using TplxSingleUV = TplxValueUV<float>;
using TplxBCDUV = TplxValueUV<plat::Bcd>;
using TplxTimeStampUV = TplxValueUV<plat::SQLTimeStamp>;
using TplxBoolUV = TplxValueUV<std::uint16_t>;  // 0 False, 0xFFFF True

// The text kinds own a zero-terminated UTF-8 copy of their text (none when the
// text is absent). Length shares the slot that alignment would leave empty.
struct TplxPointerUV : TplxCommonUV {
  std::uint32_t Length = 0;
  std::unique_ptr<std::byte[]> Value;
  std::string_view Text() const {
    return Value ? std::string_view(reinterpret_cast<const char*>(Value.get()), Length)
                 : std::string_view();
  }
};
struct TplxStringUV : TplxPointerUV {};
// A wide text is well-formed UTF-8 whichever way it comes (a data set's
// column, a stream, a variant): each ill-formed byte is one U+FFFD, and its
// hash reads the text's UTF-16 units as that conversion makes them, so that
// the same bytes are one value.
struct TplxWideStringUV : TplxPointerUV {};

inline constexpr std::size_t cplUValueAlignment = 8;

// ---------------------------------------------------------------------------
// What a processor reads of the object that owns it (the dictionary).

class TplxProcessorOwner {
 public:
  virtual ~TplxProcessorOwner() = default;
  // Texts are ordered and hashed without regard to case.
  virtual bool IgnoreCase() const = 0;
  // The text shown for the Null entry.
  virtual std::string NullCaption() const = 0;
  // The Null entry, or nullptr when there is none.
  virtual const TplxCommonUV* NullValue() const = 0;
  // The cube's default display format for the type (nullptr when none).
  virtual const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const = 0;
};

// ---------------------------------------------------------------------------
// Processors

class TplxDataTypeProcessor;

// What a processor works out ahead for the sort at the end of a load phase,
// while the dictionary's worker has time between rows (the text kinds make
// each value's collation key there). It lives only while the dictionary loads.
class TplxSortPreparation {
 public:
  virtual ~TplxSortPreparation() = default;
  // The next node added, in the order of the dictionary's list.
  virtual void Add(const TplxCommonUV* AUValue) = 0;
  // Memory held.
  virtual std::size_t MemoryBytes() const = 0;
};

// Class-level operations of a processor: they depend on the type alone, so the
// data source can call them before any dictionary exists.
struct TplxDataTypeProcessorClass {
  TplxDataType DataType;
  std::string_view ClassName;
  std::int32_t Size;  // bytes of a node
  std::unique_ptr<TplxDataTypeProcessor> (*Create)(TplxProcessorOwner* AOwner);
  // A new raw value from a variant; Empty and Null give none.
  TplxRawValue (*ToPointer)(const plat::Variant& Value);
  // The variant of a raw value; none gives Null.
  plat::Variant (*PointerAsVariant)(const TplxRawValue& ARaw);
  // Rewrites a buffer copied from a data-set field into the node value form.
  void (*CorrectBuffer)(TplxRawValue& ABuffer);
  bool CorrectsBuffer;  // false: CorrectBuffer leaves every buffer as it is
};

// The processor class of each type.
const TplxDataTypeProcessorClass& cplProcessorMap(TplxDataType ADataType);

// Owner of a display format whose type is complete only where it is made.
using TplxFormatOwner = std::unique_ptr<TplxFormat, void (*)(TplxFormat*)>;

class TplxCommonDataTypeProcessor {
 public:
  TplxCommonDataTypeProcessor(const TplxCommonDataTypeProcessor&) = delete;
  TplxCommonDataTypeProcessor& operator=(const TplxCommonDataTypeProcessor&) = delete;
  virtual ~TplxCommonDataTypeProcessor();

  virtual std::int32_t GetSize() const = 0;
  virtual const TplxFormat* GetDefaultDisplayFormat() const = 0;

  TplxProcessorOwner* Owner() const { return FOwner; }
  std::uint16_t HashBucketSize() const { return FHashBucketSize; }
  // The own format when set, else the default.
  const TplxFormat* GetDisplayFormat() const;
  // Keeps a copy of the format; a format equal to the default drops the copy.
  void SetDisplayFormat(const TplxFormat& Value);
  bool HasOwnDisplayFormat() const { return FDisplayFormat != nullptr; }

 protected:
  explicit TplxCommonDataTypeProcessor(TplxProcessorOwner* AOwner);

  TplxProcessorOwner* FOwner;
  std::uint16_t FHashBucketSize = 0;
  TplxFormatOwner FDisplayFormat;
};

class TplxDataTypeProcessor : public TplxCommonDataTypeProcessor {
 public:
  virtual const TplxDataTypeProcessorClass& ClassType() const = 0;
  TplxDataType DataType() const { return ClassType().DataType; }

  const TplxFormat* GetDefaultDisplayFormat() const override;

  // The display text of a node; the Null entry shows the null caption.
  virtual std::string GetCaption(const TplxCommonUV* AUValue) const;
  std::string GetNullCaption() const;

  std::int32_t GetIndex(const TplxCommonUV* AUValue) const { return AUValue->Index; }
  void SetIndex(TplxCommonUV* AUValue, std::int32_t Value) const { AUValue->Index = Value; }
  // True when AUValue is the owner's Null entry.
  bool IsNull(const TplxCommonUV* AUValue) const;

  // Null for the Null entry, else the value as a variant of the type's kind.
  virtual plat::Variant AsVariant(const TplxCommonUV* AUValue) const = 0;
  TplxRawValue ToPointer(const plat::Variant& Value) const { return ClassType().ToPointer(Value); }
  plat::Variant PointerAsVariant(const TplxRawValue& ARaw) const {
    return ClassType().PointerAsVariant(ARaw);
  }
  void CorrectBuffer(TplxRawValue& ABuffer) const { ClassType().CorrectBuffer(ABuffer); }

  virtual void SaveToStream(const TplxCommonUV* AUValue, plat::Stream& AStream) const = 0;
  // A node built in AMemory from one value in the stream form.
  TplxCommonUV* LoadFromStream(void* AMemory, plat::Stream& AStream) const;
  virtual TplxRawValue LoadValueFromStream(plat::Stream& AStream) const = 0;
  // A node in AMemory holding the zero value; reads nothing.
  TplxCommonUV* LoadFromOldStream(void* AMemory, plat::Stream& AStream) const;

  // Stores a variant into a node; Empty, Null and failed conversions store zero.
  virtual void SetVariantValue(TplxCommonUV* AUValue, const plat::Variant& Value) const = 0;

  // Order of two nodes, or of a node and a raw value: -1, 0 or 1.
  virtual std::int32_t Compare(const TplxCommonUV* AUValue1,
                               const TplxCommonUV* AUValue2) const = 0;
  virtual std::int32_t CompareForInsert(const TplxCommonUV* AUValue,
                                        const TplxRawValue& AValue) const = 0;

  // Sorts ANodes[0..ACount) with the engine quicksort by Compare, moving
  // AFrom (when given) along with the nodes: exactly the order a sort with
  // Compare gives. The standard types compare their values directly instead
  // of one virtual call per pair.
  virtual void SortNodes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                         TplxQSStack& AStack) const;
  // None for the types that prepare nothing.
  virtual std::unique_ptr<TplxSortPreparation> NewSortPreparation() const { return nullptr; }
  // SortNodes using what APrepared (made by this processor) holds: ANodes[i]
  // is expected to be the node it received (AFirst + i)-th; nodes that are
  // not are worked out afresh. The same order as SortNodes.
  virtual void SortPreparedNodes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                                 TplxQSStack& AStack, const TplxSortPreparation& APrepared,
                                 std::size_t AFirst) const {
    (void)APrepared;
    (void)AFirst;
    SortNodes(ANodes, AFrom, ACount, AStack);
  }

  // Builds a node in AMemory (GetSize bytes) from a raw value, which it takes
  // over; no raw value gives the zero value. Index is 0.
  virtual TplxCommonUV* NewUValue(void* AMemory, TplxRawValue AValue) const = 0;
  // Destroys a node built by NewUValue; the memory stays with the caller.
  virtual void FreeUValue(TplxCommonUV* AUValue) const = 0;

  // Bucket of a raw value, below HashBucketSize; no raw value is bucket 0.
  // Values that compare equal always share a bucket.
  virtual std::int32_t Hash(const TplxRawValue& AValue) const = 0;

 protected:
  explicit TplxDataTypeProcessor(TplxProcessorOwner* AOwner, TplxDataType ADataType);
};

// A node on the heap with its own memory, for values kept outside a dictionary.
class TplxUValueDeleter {
 public:
  explicit TplxUValueDeleter(const TplxDataTypeProcessor* AProcessor = nullptr)
      : processor_(AProcessor) {}
  void operator()(TplxCommonUV* AUValue) const;

 private:
  const TplxDataTypeProcessor* processor_;
};
using TplxUValuePtr = std::unique_ptr<TplxCommonUV, TplxUValueDeleter>;
TplxUValuePtr plNewHeapUValue(const TplxDataTypeProcessor& AProcessor, TplxRawValue AValue);

// Order of two SQL time stamps: -1, 0 or 1.
int CompareSQLTimeStamp(const plat::SQLTimeStamp& Value1, const plat::SQLTimeStamp& Value2);
