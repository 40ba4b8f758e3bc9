#pragma once
// The value of one measure cell, in 16 bytes. A slice holds one per measure
// and cell, millions of them, so the value cannot carry the full variant
// (64 bytes). Numbers, dates, Booleans and error codes sit in place; texts
// and the large kinds (SQL time stamp, BCD, arrays) on the heap. Converting a
// plat::Variant in and out keeps its kind and value exactly.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/variant.h"

class TplxCellValue {
 public:
  TplxCellValue() { FPayload.Int = 0; }
  explicit TplxCellValue(const plat::Variant& AValue) : TplxCellValue() { Assign(AValue); }
  TplxCellValue(const TplxCellValue& AOther);
  TplxCellValue(TplxCellValue&& AOther) noexcept : FType(AOther.FType), FPayload(AOther.FPayload) {
    AOther.FType = plat::VarType::Empty;
  }
  TplxCellValue& operator=(const TplxCellValue& AOther);
  TplxCellValue& operator=(TplxCellValue&& AOther) noexcept;
  ~TplxCellValue() {
    if (IsBoxed()) Release();
  }

  plat::VarType Type() const { return FType; }
  bool IsEmpty() const { return FType == plat::VarType::Empty; }
  // Filled: neither empty nor null.
  bool IsFilled() const { return FType != plat::VarType::Empty && FType != plat::VarType::Null; }
  bool IsText() const { return IsTextKind(FType); }

  plat::Variant AsVariant() const;
  void Assign(const plat::Variant& AValue);
  void Clear() { SetPlain(plat::VarType::Empty); }
  void SetNull() { SetPlain(plat::VarType::Null); }

  // Direct access for the common kinds, so that folding a number into a cell
  // builds no variant. Valid only for a value of that kind.
  bool IsDouble() const { return FType == plat::VarType::Double; }
  double Double() const { return FPayload.Dbl; }
  void SetDouble(double AValue) {
    if (FType != plat::VarType::Double) SetPlain(plat::VarType::Double);
    FPayload.Dbl = AValue;
  }
  // The integer kinds (not Boolean).
  bool IsInteger() const { return plat::IsIntegerKind(FType); }
  bool IsInt64() const { return FType == plat::VarType::Int64; }
  std::int64_t Integer() const { return FPayload.Int; }
  void SetInt64(std::int64_t AValue) {
    if (FType != plat::VarType::Int64) SetPlain(plat::VarType::Int64);
    FPayload.Int = AValue;
  }
  // Currency, as its units of 1/10,000.
  bool IsCurrency() const { return FType == plat::VarType::Currency; }
  std::int64_t CurrencyUnits() const { return FPayload.Int; }
  void SetCurrency(std::int64_t AUnits) {
    if (FType != plat::VarType::Currency) SetPlain(plat::VarType::Currency);
    FPayload.Int = AUnits;
  }
  // The text of a text kind, in place (appending to it keeps the kind).
  const std::string& Text() const { return *FPayload.Text; }
  std::string& MutableText() { return *FPayload.Text; }
  // Sets a text of the given text kind.
  void SetText(std::string AText, plat::VarType AKind = plat::VarType::UString);
  // Appends to the text of a text kind and gives it the kind AKind.
  void AppendText(std::string_view AText, plat::VarType AKind) {
    FPayload.Text->append(AText);
    FType = AKind;
  }

  static bool IsTextKind(plat::VarType AType) {
    return AType == plat::VarType::String || AType == plat::VarType::UString ||
           AType == plat::VarType::OleStr;
  }

 private:
  // Kinds whose value does not fit the payload: the text or the whole variant
  // live on the heap.
  static bool IsBoxedKind(plat::VarType AType) {
    return IsTextKind(AType) || AType == plat::VarType::SQLTimeStamp ||
           AType == plat::VarType::FMTBcd || AType == plat::VarType::Array;
  }
  bool IsBoxed() const { return IsBoxedKind(FType); }
  void Release() noexcept;
  void SetPlain(plat::VarType AType) {
    if (IsBoxed()) Release();
    FType = AType;
    FPayload.Int = 0;
  }

  plat::VarType FType = plat::VarType::Empty;
  union {
    std::int64_t Int;  // integer kinds, Boolean (0/1), Currency units, error codes
    double Dbl;        // Double, Date, Single (held exactly)
    std::string* Text;
    plat::Variant* Boxed;
  } FPayload;
};

static_assert(sizeof(TplxCellValue) == 16, "a cell value is kept to 16 bytes");
