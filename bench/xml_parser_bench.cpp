// XML parse time against nesting depth: each element shares the open-element
// path instead of copying it, so time grows linearly with depth.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/xml_parser.h"
#include "platform/kd_platform.h"

// The framework library brings the platform's entry, which calls this.
__attribute__((weak)) KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

std::string NestedDocument(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<element>";
  for (int i = 0; i < depth; ++i) text += "</element>";
  return text;
}

void BM_ParseNested(benchmark::State& state) {
  const std::string text = NestedDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    XMLParser parser;
    parser.OpenMemory("nested.xml", text.data(), text.size());
    XMLElement element;
    int count = 0;
    while (parser.NextElement(element)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseNested)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
