// Micro-benchmarks: the centring of a name or a title, each writer's
// add_name into a stream whose file throws the bytes away, so that only the
// formatting and the buffering are timed, and the preview's two steps on an
// ANSI bulletin of 100,000 donators: its picture, and the picture's drawing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/ascii_bulletin.h"
#include "bulletins/centre_pad.h"
#include "bulletins/rip_bulletin.h"
#include "bulletins/text_stream.h"
#include "config/load_config.h"
#include "picture/bulletin_picture.h"
#include "platform/file_system.h"
#include "preview/picture_drawing.h"
#include "testing/memory_file.h"

namespace {

// Counts what is written and keeps none of it.
class DiscardingOutputFile : public MemoryOutputFile {
 public:
  bool write(const char* data, size_t size) override {
    benchmark::DoNotOptimize(data);
    written_ += size;
    return true;
  }
  size_t written() const { return written_; }

 private:
  size_t written_ = 0;
};

// The example board's configuration: its title, label and colour scheme.
const Config& example_config() {
  static Config config = [] {
    Config loaded;
    std::unique_ptr<FileSystem> file_system = make_file_system();
    std::unique_ptr<InputFile> file =
        file_system->open_input(KELDARAN_SOURCE_DIR "/examples/KELDARAN.CFG");
    if (!file) {
      fprintf(stderr, "micro_bench: cannot open examples/KELDARAN.CFG\n");
      exit(1);
    }
    load_config(file.get(), &loaded);
    return loaded;
  }();
  return config;
}

// Names of the lengths a board's user file holds, 0 to 30 bytes.
const char* const NAMES[] = {
    "Alice Archer",          "Bob Baker the Second of Mars",
    "Carla Castillo",        "E",
    "Gwen Gallagher-Smythe", "",
    "Hector Huerta",         "Abcdefghijklmnopqrstuvwxyz1234",
};
constexpr size_t NAME_COUNT = sizeof NAMES / sizeof NAMES[0];

void BM_CentrePad(benchmark::State& state) {
  int16_t width = static_cast<int16_t>(state.range(0));
  int16_t length = static_cast<int16_t>(state.range(1));
  for (auto _ : state) {
    centre_pad(width, length);
    benchmark::DoNotOptimize(left_pad);
    benchmark::DoNotOptimize(right_pad);
  }
}
BENCHMARK(BM_CentrePad)
    ->ArgNames({"width", "length"})
    ->Args({NAME_FIELD_WIDTH, 0})
    ->Args({NAME_FIELD_WIDTH, 13})
    ->Args({NAME_FIELD_WIDTH, 30})
    ->Args({TEXT_FIELD_WIDTH, 20});

// add_name of one writer, over and over with the names above; the stream is
// made once, as in a run.
template <typename Writer>
void BM_AddName(benchmark::State& state) {
  DiscardingOutputFile file;
  std::unique_ptr<TextStream> out = std::make_unique<TextStream>(&file);
  Writer writer(example_config(), out.get());
  writer.begin();
  size_t next = 0;
  for (auto _ : state) {
    writer.add_name(NAMES[next]);
    next = next + 1 == NAME_COUNT ? 0 : next + 1;
  }
  out->flush();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(file.written()));
}
BENCHMARK_TEMPLATE(BM_AddName, AnsiBulletin);
BENCHMARK_TEMPLATE(BM_AddName, AsciiBulletin);
BENCHMARK_TEMPLATE(BM_AddName, RipBulletin);

// The ANSI bulletin of 100,000 donators with the names above, as a run
// writes it.
const std::string& large_ansi_bulletin() {
  static std::string bytes = [] {
    MemoryOutputFile file;
    std::unique_ptr<TextStream> out = std::make_unique<TextStream>(&file);
    AnsiBulletin writer(example_config(), out.get());
    writer.begin();
    for (size_t i = 0; i < 100000; i++) writer.add_name(NAMES[i % NAME_COUNT]);
    writer.finish(100000);
    out->flush();
    return file.bytes();
  }();
  return bytes;
}

void BM_PreviewPicture(benchmark::State& state) {
  const std::string& bytes = large_ansi_bulletin();
  for (auto _ : state) {
    auto picture = std::make_unique<BulletinPicture>();
    picture->feed(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(picture->row_count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond);

// In colour (range 1) or as plain text (range 0).
void BM_PreviewDrawing(benchmark::State& state) {
  const std::string& bytes = large_ansi_bulletin();
  auto picture = std::make_unique<BulletinPicture>();
  picture->feed(bytes.data(), bytes.size());
  DrawingForm form;
  form.colour = state.range(0) != 0;
  form.terminal_columns = 132;
  size_t drawn_size = 0;
  for (auto _ : state) {
    std::string drawn;
    draw_picture(*picture, form, &drawn);
    drawn_size = drawn.size();
    benchmark::DoNotOptimize(drawn.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * drawn_size));
}
BENCHMARK(BM_PreviewDrawing)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
