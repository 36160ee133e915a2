// Typed values read from the text of an attribute, an element or a list
// item. The grammar is forgiving: "( 1 , 2 )", "(1,2)", "1, 2" and "1 2" all
// give the pair 1, 2, and "90d" is 90 degrees in radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

namespace VFS {

class ValueIOStream {
 public:
  virtual bool IsLoading() const = 0;
  bool IsStoring() const { return !IsLoading(); }
  virtual bool IsBinary() const = 0;
  bool IsText() const { return !IsBinary(); }

  // Matches a pattern whose every literal is optional; a blank skips white
  // space. Always true.
  virtual bool Match(const char* pattern) = 0;
  // One word up to white space or ','. False when nothing is left, or when
  // the word and its NUL do not fit in capacity bytes (the stream is failed).
  virtual bool Token(char* buffer, size_t capacity) = 0;
  // Up to n bytes exactly as they stand; the count moved.
  virtual size_t Raw(void* bytes, size_t n) = 0;
  // Each takes up to n items and returns the count taken; an item whose
  // conversion fails counts and ends the list.
  virtual size_t Bools(bool* values, size_t n) = 0;
  virtual size_t Floats(float* values, size_t n) = 0;
  virtual size_t UInt16s(uint16_t* values, size_t n) = 0;
  virtual size_t Ints(int32_t* values, size_t n) = 0;
  virtual size_t UInt32s(uint32_t* values, size_t n) = 0;

 protected:
  ~ValueIOStream() = default;
};

class ValueInpTxt final : public ValueIOStream {
 public:
  explicit ValueInpTxt(std::istream* input) : input_(input) {}

  bool IsLoading() const override { return true; }
  bool IsBinary() const override { return false; }
  bool Match(const char* pattern) override;
  bool Token(char* buffer, size_t capacity) override;
  size_t Raw(void* bytes, size_t n) override;
  size_t Bools(bool* values, size_t n) override;
  size_t Floats(float* values, size_t n) override;
  size_t UInt16s(uint16_t* values, size_t n) override;
  size_t Ints(int32_t* values, size_t n) override;
  size_t UInt32s(uint32_t* values, size_t n) override;

 private:
  bool AtEnd();
  template <class T>
  size_t Numbers(T* values, size_t n);

  std::istream* input_;
};

}  // namespace VFS
