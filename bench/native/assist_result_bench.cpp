// What one assist result costs on the native side: the command bounds the text, validates it as
// one JSON value and passes it through unchanged. The reference is a full nlohmann parse of the
// same text (and parse + dump, which is what building the result from a parsed value costs).
// Each iteration starts from a fresh copy of the text, as each evaluation hands over a new string.
#include "whatsapp_browser/whatsapp_assist.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>

namespace {

using quorin::whatsapp_browser::assist_result_from_text;

// A chat snapshot: many message entries with mixed Chinese and Latin text.
std::string snapshot_of_size(std::size_t target) {
  nlohmann::json messages = nlohmann::json::array();
  std::size_t size = 64;  // the frame around the messages
  for (std::size_t i = 0; size < target; ++i) {
    nlohmann::json message = {{"id", "true_8613800000000@c.us_3EB0" + std::to_string(100000 + i)},
                              {"fromMe", i % 3 == 0},
                              {"time", 1700000000 + static_cast<long>(i) * 37},
                              {"text", "您好，关于订单 PO-" + std::to_string(i) + " 的报价 we can ship by sea, FOB 宁波。"},
                              {"part", "body"},
                              {"audio", nullptr}};
    size += message.dump().size() + 1;
    messages.push_back(std::move(message));
  }
  // Stay within the result bound: the largest case is the largest result the command accepts.
  for (;;) {
    auto text = nlohmann::json({{"status", "active"}, {"key", "8613800000000@c.us|Ann"}, {"messages", messages}}).dump();
    if (text.size() <= target || messages.size() <= 1) return text;
    messages.erase(messages.end() - 1);
  }
}

// A media slice: one long Base64 member, the shape of the largest results.
std::string media_of_size(std::size_t target) {
  const std::string head = R"({"status":"chunk","offset":0,"total":99999999,"mime":"video/mp4","data":")";
  const std::string tail = R"("})";
  std::string data;
  data.reserve(target);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (data.size() + head.size() + tail.size() < target) data.push_back(alphabet[(data.size() * 7) % 64]);
  return head + data + tail;
}

const std::string& input(int shape, std::size_t size) {
  static std::map<std::pair<int, std::size_t>, std::string> cache;
  auto& text = cache[{shape, size}];
  if (text.empty()) text = shape == 0 ? snapshot_of_size(size) : media_of_size(size);
  return text;
}

void set_bytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_PassThrough(benchmark::State& state) {
  const auto& text = input(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    bool restore = false;
    auto result = assist_result_from_text(std::string(text), true, restore);
    if (!result.is_ok()) state.SkipWithError("refused");
    benchmark::DoNotOptimize(result.json_text().data());
  }
  set_bytes(state, text);
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = input(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    const std::string copy(text);
    auto value = nlohmann::json::parse(copy);
    benchmark::DoNotOptimize(value);
  }
  set_bytes(state, text);
}

void BM_NlohmannParseDump(benchmark::State& state) {
  const auto& text = input(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    const std::string copy(text);
    auto out = nlohmann::json::parse(copy).dump();
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, text);
}

// {shape (0 snapshot, 1 media), size}
void sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"media", "size"});
  for (const std::int64_t size : {1024, 1024 * 1024, 12 * 1024 * 1024}) bench->Args({0, size});
  bench->Args({1, 12 * 1024 * 1024});
  bench->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PassThrough)->Apply(sizes);
BENCHMARK(BM_NlohmannParse)->Apply(sizes);
BENCHMARK(BM_NlohmannParseDump)->Apply(sizes);

// Prints, after the usual table, how much faster the pass-through is than each reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // With repetitions, the median stands for the case.
      const bool usable = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (!usable || run.error_occurred) continue;
      const auto name = run.run_name.str();
      const auto slash = name.find('/');
      times_[name.substr(slash)][name.substr(0, slash)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %18s %18s\n", "case", "parse / pass", "parse+dump / pass");
    for (const auto& [args, by_name] : times_) {
      const auto pass = by_name.find("BM_PassThrough");
      const auto parse = by_name.find("BM_NlohmannParse");
      const auto dump = by_name.find("BM_NlohmannParseDump");
      if (pass == by_name.end() || parse == by_name.end() || dump == by_name.end()) continue;
      std::printf("%-24s %17.1fx %17.1fx\n", args.c_str(), parse->second / pass->second, dump->second / pass->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
