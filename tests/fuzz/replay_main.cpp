// Feeds every file of the folders (or the files) it is given to a fuzz
// target's entry point, one call per file in name order, as the fuzzer would
// feed an input: without libFuzzer, so that any compiler and the sanitizers
// of the build run a target's seeds and the inputs that once crashed it.
//   fuzz_replay_<target> tests/fuzz/<target>
// A crash, a sanitizer report or an allocation the fuzzer would count as
// one ends it; an argument with no file in it
// fails it, so that a corpus that went missing does not pass.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#ifdef __SANITIZE_ADDRESS__
// An allocation above libFuzzer's default -malloc_limit_mb is a crash there,
// and so it is here (ASAN_OPTIONS given to the run come after this).
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=2048";
}
#endif

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const fs::path& AWhere) {
  std::vector<fs::path> inputs;
  std::error_code error;
  if (fs::is_directory(AWhere, error)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(AWhere, error))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (fs::is_regular_file(AWhere, error)) {
    inputs.push_back(AWhere);
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER|FILE...\n", argv[0]);
    return 2;
  }
  std::size_t fed = 0;
  for (int a = 1; a < argc; ++a) {
    const std::vector<fs::path> inputs = InputsOf(argv[a]);
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no input in %s\n", argv[0], argv[a]);
      return 1;
    }
    for (const fs::path& input : inputs) {
      std::ifstream in(input, std::ios::binary | std::ios::ate);
      const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
      // Exactly the input's size, as libFuzzer gives it: a read past its end
      // is an overflow the address sanitizer sees.
      std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size > 0 ? size : 0]);
      if (size < 0 || !in.seekg(0) ||
          !in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
        return 1;
      }
      // The name first: a crash's report follows the input that caused it.
      std::fprintf(stderr, "%s (%lld bytes)\n", input.c_str(), static_cast<long long>(size));
      LLVMFuzzerTestOneInput(data.get(), static_cast<std::size_t>(size));
      ++fed;
    }
  }
  std::fprintf(stderr, "%zu inputs, none crashed\n", fed);
  return 0;
}
