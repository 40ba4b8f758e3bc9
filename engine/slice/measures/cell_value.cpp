/*
 * Keeps a variant's value as a type tag beside a payload: integers, booleans, error codes and
 * currency units in Int, floating kinds and dates in Dbl, text in an owned heap string, boxed
 * kinds in an owned heap Variant. Assign takes a Variant apart into this form and AsVariant
 * rebuilds one from it. The tag alone tells which payload member is valid, so both must change
 * together.
 */
#include "engine/slice/measures/cell_value.h"

#include <utility>

using plat::Variant;
using plat::VarType;

TplxCellValue::TplxCellValue(const TplxCellValue& AOther) : FType(AOther.FType) {
  if (IsTextKind(FType))
    FPayload.Text = new std::string(*AOther.FPayload.Text);
  else if (IsBoxed())
    FPayload.Boxed = new Variant(*AOther.FPayload.Boxed);
  else
    FPayload = AOther.FPayload;
}

TplxCellValue& TplxCellValue::operator=(const TplxCellValue& AOther) {
  if (this != &AOther) {
    // The copy is made first, so a failed allocation leaves this value as it was.
    TplxCellValue copy(AOther);
    *this = std::move(copy);
  }
  return *this;
}

TplxCellValue& TplxCellValue::operator=(TplxCellValue&& AOther) noexcept {
  if (this != &AOther) {
    if (IsBoxed()) Release();
    FType = AOther.FType;
    FPayload = AOther.FPayload;
    // The pointer now has one owner; without this reset both values would delete it.
    AOther.FType = VarType::Empty;
  }
  return *this;
}

// Call only while the payload holds a pointer: any kind that is not text is deleted as a boxed
// Variant, so a plain number would be taken for an address.
void TplxCellValue::Release() noexcept {
  if (IsTextKind(FType))
    delete FPayload.Text;
  else
    delete FPayload.Boxed;
  FType = VarType::Empty;
  FPayload.Int = 0;
}

void TplxCellValue::SetText(std::string AText, VarType AKind) {
  // An existing string is reused, so going from String to UString replaces its contents and then
  // only the tag.
  if (IsTextKind(FType)) {
    *FPayload.Text = std::move(AText);
  } else {
    // Allocated before SetPlain changes the value, since the allocation may throw.
    auto* text = new std::string(std::move(AText));
    SetPlain(AKind);
    FPayload.Text = text;
  }
  FType = AKind;
}

void TplxCellValue::Assign(const Variant& AValue) {
  const VarType type = AValue.Type();
  if (IsTextKind(type)) {
    SetText(AValue.AsString(), type);
    return;
  }
  if (IsBoxedKind(type)) {
    auto* boxed = new Variant(AValue);
    SetPlain(type);
    FPayload.Boxed = boxed;
    return;
  }
  // Read first: this value stays as it was should a conversion raise.
  decltype(FPayload) payload;
  payload.Int = 0;
  switch (type) {
    case VarType::Empty:
    case VarType::Null:
      break;
    case VarType::Single:
    case VarType::Double:
      payload.Dbl = AValue.AsDouble();
      break;
    case VarType::Date:
      payload.Dbl = AValue.AsDate();
      break;
    case VarType::Currency:
      payload.Int = AValue.AsCurrency().Units;
      break;
    case VarType::Boolean:
      payload.Int = AValue.AsBoolean() ? 1 : 0;
      break;
    case VarType::Error:
      payload.Int = AValue.AsErrorCode();
      break;
    // Relies on text and boxed kinds having returned above.
    default:  // the integer kinds
      payload.Int = AValue.AsInt64();
      break;
  }
  SetPlain(type);
  FPayload = payload;
}

// The tag restores the exact width: a Byte of 200 lies in Int as 200 and returns through uint8_t.
Variant TplxCellValue::AsVariant() const {
  switch (FType) {
    case VarType::Empty:
      return Variant();
    case VarType::Null:
      return Variant::Null();
    case VarType::SmallInt:
      return Variant(static_cast<std::int16_t>(FPayload.Int));
    case VarType::Integer:
      return Variant(static_cast<std::int32_t>(FPayload.Int));
    case VarType::ShortInt:
      return Variant(static_cast<std::int8_t>(FPayload.Int));
    case VarType::Byte:
      return Variant(static_cast<std::uint8_t>(FPayload.Int));
    case VarType::Word:
      return Variant(static_cast<std::uint16_t>(FPayload.Int));
    case VarType::LongWord:
      return Variant(static_cast<std::uint32_t>(FPayload.Int));
    case VarType::Int64:
      return Variant(FPayload.Int);
    case VarType::Single:
      return Variant(static_cast<float>(FPayload.Dbl));
    case VarType::Double:
      return Variant(FPayload.Dbl);
    case VarType::Date:
      return Variant::Date(FPayload.Dbl);
    case VarType::Currency:
      return Variant(plat::Currency{FPayload.Int});
    case VarType::Boolean:
      return Variant(FPayload.Int != 0);
    case VarType::Error:
      return Variant::ErrorCode(static_cast<std::int32_t>(FPayload.Int));
    case VarType::String:
      return Variant::AnsiString(*FPayload.Text);
    case VarType::OleStr:
      return Variant::OleStr(*FPayload.Text);
    case VarType::UString:
      return Variant(*FPayload.Text);
    // Any kind without a case is dereferenced as boxed, so a new plain kind needs its own case.
    default:
      return *FPayload.Boxed;
  }
}
