// Finding values in a sorted dictionary, and values as variants.

#include "engine/cube/values/unique_values.h"

// On a hit AUVIndex is the position in the list searched, which is the index list when there is
// one and so need not equal the node's Index. On a miss it is the place where the value would keep
// the order; a missing Null leaves it 0.
bool TplxBaseUniqueValues::FindSorted(const TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                      std::int32_t& AUVIndex) const {
  const std::vector<TplxCommonUV*>& list = FHasIndexList ? FIndexList : FList;
  // While an append is open only the first FAppendBase entries are searched: with a base of 100
  // and FCount at 120, hi starts at 99.
  const std::int32_t count = FAppendBase >= 0 ? FAppendBase : FCount;
  AUVIndex = 0;
  AUValue = nullptr;
  const bool nullFirst = count > 0 && FHasNull && list[0] == FNullValue;
  if (!AValue) {
    if (!nullFirst) return false;
    AUValue = FNullValue;
    return true;
  }
  // Null takes no part in the comparisons, so when it leads, a value below all others gets
  // position 1, not 0.
  std::int32_t lo = nullFirst ? 1 : 0, hi = count - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t c =
        FTypeProcessor->CompareForInsert(list[static_cast<std::size_t>(mid)], AValue);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      AUValue = list[static_cast<std::size_t>(mid)];
      AUVIndex = mid;
      return true;
    }
  }
  AUVIndex = lo;
  return false;
}

bool TplxBaseUniqueValues::FindUValue(TplxRawValue& AValue, TplxCommonUV*& AUValue,
                                      std::int32_t& AUVIndex, bool AFreeValue) {
  bool found = FindSorted(AValue, AUValue, AUVIndex);
  if (!found && FAppendBase >= 0) {
    // The values of the open append are found through its hash.
    TplxUVHash::TInsertPoint point;
    if (!AValue) {
      found = FHasNull;
      if (found) AUValue = FNullValue;
    } else if (TplxCommonUV* node = FUVHash->Find(AValue, point)) {
      AUValue = node;
      found = true;
    }
    // A node found by hash needs its own Index here, because FindSorted left only an insertion
    // point.
    if (found) AUVIndex = AUValue->Index;
  }
  if (found && AFreeValue) AValue = TplxRawValue();
  return found;
}

// Answers with the node's Index and not the search position, since the two can differ when the
// index list is in use.
std::int32_t TplxBaseUniqueValues::GetUVIndex(const plat::Variant& AVariant) {
  TplxRawValue raw;
  if (!AVariant.IsEmpty() && !AVariant.IsNull()) {
    raw = FTypeProcessor->ToPointer(AVariant);
    // A value that does not convert is no value of the field, and not Null.
    if (!raw) return -1;
  }
  TplxCommonUV* node;
  std::int32_t position;
  return FindUValue(raw, node, position, false) ? node->Index : -1;
}

plat::Variant TplxBaseUniqueValues::ValueAsVariant(const TplxCommonUV* AUValue) const {
  return FTypeProcessor->AsVariant(AUValue);
}

plat::Variant TplxBaseUniqueValues::ValueAsVariantByIndex(std::int32_t AIndex) const {
  return FTypeProcessor->AsVariant(UValue(AIndex));
}
