#pragma once
// A raw value: one bare value in its type's node form, in a buffer of its own,
// on its way from a data set, a stream or a variant into a dictionary. An empty
// handle stands for Null. Text kinds hold zero-terminated UTF-8.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

class TplxRawValue {
 public:
  TplxRawValue() = default;  // no raw value (Null)
  TplxRawValue(TplxRawValue&&) noexcept = default;
  TplxRawValue& operator=(TplxRawValue&&) noexcept = default;

  // A zero-filled buffer of the given size (a data-set field reader fills it).
  static TplxRawValue Allocate(std::size_t ASize) {
    TplxRawValue r;
    r.data_ = std::make_unique<std::byte[]>(ASize);  // value-initialised: zeros
    r.size_ = ASize;
    r.capacity_ = ASize;
    return r;
  }

  // Makes this a copy of the bytes, reusing the buffer when it is large
  // enough: a reader that fills one value after the other allocates only
  // when a value outgrows the last.
  void Assign(const void* AData, std::size_t ASize) {
    if (!data_ || capacity_ < ASize) {
      data_ = std::make_unique_for_overwrite<std::byte[]>(ASize);
      capacity_ = ASize;
    }
    if (ASize) std::memcpy(data_.get(), AData, ASize);
    size_ = ASize;
  }

  // The same for a text and its terminator.
  void AssignText(std::string_view AText) {
    const std::size_t size = AText.size() + 1;
    if (!data_ || capacity_ < size) {
      data_ = std::make_unique_for_overwrite<std::byte[]>(size);
      capacity_ = size;
    }
    if (!AText.empty()) std::memcpy(data_.get(), AText.data(), AText.size());
    data_[AText.size()] = std::byte{0};
    size_ = size;
  }

  template <typename T>
  static TplxRawValue Of(const T& AValue) {
    static_assert(std::is_trivially_copyable_v<T>);
    TplxRawValue r = Allocate(sizeof(T));
    std::memcpy(r.data_.get(), &AValue, sizeof(T));
    return r;
  }

  // A zero-terminated copy of the text.
  static TplxRawValue OfText(std::string_view AText) {
    TplxRawValue r = Allocate(AText.size() + 1);
    if (!AText.empty()) std::memcpy(r.data_.get(), AText.data(), AText.size());
    return r;
  }

  explicit operator bool() const { return data_ != nullptr; }
  bool IsNull() const { return data_ == nullptr; }
  std::byte* Data() { return data_.get(); }
  const std::byte* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  // Bytes of the buffer; more than Size for a reused one.
  std::size_t Capacity() const { return capacity_; }

  // The value of a fixed-size kind; bytes the buffer lacks read as zero.
  template <typename T>
  T As() const {
    static_assert(std::is_trivially_copyable_v<T>);
    T v{};
    if (data_) std::memcpy(&v, data_.get(), size_ < sizeof(T) ? size_ : sizeof(T));
    return v;
  }

  // The text up to its terminator (or the whole buffer when it has none).
  std::string_view Text() const {
    if (!data_) return {};
    const char* p = reinterpret_cast<const char*>(data_.get());
    const void* nul = std::memchr(p, 0, size_);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : size_};
  }

  // Hands the buffer over; the handle becomes empty.
  std::unique_ptr<std::byte[]> Release() {
    size_ = 0;
    capacity_ = 0;
    return std::move(data_);
  }

 private:
  std::unique_ptr<std::byte[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A raw value held elsewhere, read without a copy: Size bytes at Data. A
// text's view has its bytes without the terminating zero, which the raw form
// adds. Data is null for Null.
struct TplxValueView {
  const std::byte* Data = nullptr;
  std::size_t Size = 0;
  bool Text = false;

  static TplxValueView Of(const TplxRawValue& AValue) {
    return {AValue.Data(), AValue.Size(), false};
  }
  // The bytes of the raw form, the terminating zero of a text included.
  std::size_t RawSize() const { return Text ? Size + 1 : Size; }
};
