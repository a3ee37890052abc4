#include "preview/preview_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "board/diagnostics.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/ascii_bulletin.h"
#include "bulletins/rip_bulletin.h"
#include "bulletins/text_stream.h"
#include "config/config_check.h"
#include "config/config_values.h"
#include "config/none_text.h"
#include "picture/bulletin_picture.h"
#include "picture/picture_names.h"
#include "picture/rip_pictures.h"
#include "picture/text_screen_picture.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "platform/format_text.h"
#include "preview/list_command.h"
#include "preview/preview_output.h"
#include "replace/bulletin_output.h"

namespace {

// A bulletin's bytes collected in memory: it keeps every byte written.
class MemoryOutput : public ByteSink {
 public:
  explicit MemoryOutput(std::string* bytes) : bytes_(bytes) {}
  bool write(const char* data, size_t size) override {
    bytes_->append(data, size);
    return true;
  }

 private:
  std::string* bytes_;
};

// One bulletin being made: its file in memory (when it is made there), its
// stream and its writer.
struct BulletinBeingMade {
  std::unique_ptr<MemoryOutput> memory;
  std::unique_ptr<TextStream> stream;
  std::unique_ptr<BulletinWriter> writer;
};

struct Making {
  BulletinBeingMade bulletins[BULLETIN_FORMS];
  int count = 0;
  BulletinBeingMade* open[BULLETIN_FORMS];
};

// The scan reports record numbers, which a bulletin made here has no use for.
void skip_record(void*, int64_t) {}

// As the run's own on_donor: each open writer in the order ANSI, ASCII, RIP.
bool add_donor(void* context, const char* name, int32_t) {
  static_cast<BulletinMaking*>(context)->add_name(name);
  return true;
}

// More than any bulletin holds: a run of 10,000,000 donators writes an
// ANSI bulletin of about 900 MB. Beyond it --show stops reading, so that a
// device read without end cannot take all the memory there is.
constexpr size_t SHOW_SIZE_MAX = size_t{1} << 30;
// The block --show reads at a time.
constexpr size_t SHOW_BLOCK = 64 * 1024;

// Indexed by form, so the order must be that of ANSI_FORM, ASCII_FORM and RIP_FORM.
const char* const FORM_NAMES[BULLETIN_FORMS] = {"ANSI", "ASCII", "RIP"};

// True when |path| ends in ".RIP", in any case of letters: a RIP scene,
// which is drawn as pictures rather than on the terminal.
bool names_rip_scene(const char* path) {
  size_t length = strlen(path);
  // Shorter paths would put end before the start of the string. A path of just ".rip" passes and
  // counts as a scene.
  if (length < 4) return false;
  const char* end = path + length - 4;
  const char RIP[] = ".rip";
  for (int i = 0; i < 4; i++) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != RIP[i]) return false;
  }
  return true;
}

// Reads the RIP file |file|, whose path is |path|, in blocks and writes
// pictures of its pages |pages|, named for |stem|, as draw_rip_pictures
// does. False after a failure, told in |messages|.
bool show_rip_file(InputFile* file, const char* path, const std::string& stem,
                   const PageRange& pages, std::string* text, Messages* messages) {
  RipPictures pictures(path, stem, pages);
  // A picture that could not be written stops the reading.
  BlockReading end = read_in_blocks(
      file, SHOW_SIZE_MAX,
      [&pictures](const char* data, size_t size) { return pictures.feed(data, size); });
  if (end == BlockReading::TOO_LARGE) {
    pictures.finish(false, text, messages);
    messages->add(
        "%s is larger than 1 GiB, which no bulletin is (a device?); its pages are "
        "not counted past there",
        quoted_system_text(path).c_str());
    return false;
  }
  if (end == BlockReading::READ_FAILED) {
    int error = errno;
    pictures.finish(false, text, messages);
    messages->add("cannot read %s%s: %s", quoted_system_text(path).c_str(),
                  relative_note(path).c_str(), error != 0 ? strerror(error) : "a read failed");
    return false;
  }
  return pictures.finish(true, text, messages);
}

// The names of the pictures of |paths|, those drawn as pictures: a RIP
// bulletin's always, an ANSI or ASCII one's with --picture. Null paths
// (not drawn) and, without --picture, the text bulletins get an empty
// stem.
std::vector<PictureStem> stems_of(const std::vector<const char*>& paths,
                                  const std::vector<bool>& rip, bool pictures,
                                  const PageRange& pages) {
  std::vector<PictureInput> inputs;
  std::vector<size_t> pictured;
  for (size_t i = 0; i < paths.size(); i++) {
    if (paths[i] == nullptr || (!rip[i] && !pictures)) continue;
    inputs.push_back({paths[i], rip[i]});
    pictured.push_back(i);
  }
  std::vector<PictureStem> named = name_pictures(inputs, pages.first, pages.last);
  std::vector<PictureStem> stems(paths.size());
  for (size_t k = 0; k < pictured.size(); k++) stems[pictured[k]] = named[k];
  return stems;
}

// Tells why |stem| leaves the bulletin |path| undrawn, if it does: false
// then. A clash makes the status 1 (*status), a repeat does not.
bool may_draw(const PictureStem& stem, const char* path, Messages* messages, int* status) {
  if (stem.repeated) {
    messages->add("%s is given twice; its pictures are drawn once",
                  quoted_system_text(path).c_str());
    return false;
  }
  if (!stem.clashes_with.empty()) {
    messages->add(
        "%s is not drawn: its pictures would take the names of those of %s, which "
        "one command never writes twice",
        quoted_system_text(path).c_str(), quoted_system_text(stem.clashes_with.c_str()).c_str());
    *status = 1;
    return false;
  }
  return true;
}

}  // namespace

// No value means the default pair. Whatever is neither "ansi" nor "ascii" gives RIP, so a misspelt
// value has to be turned down before this is called.
PreviewChoice preview_choice(const char* value) {
  if (value == nullptr) return PreviewChoice::ANSI_AND_ASCII;
  if (strcmp(value, "ansi") == 0) return PreviewChoice::ANSI;
  if (strcmp(value, "ascii") == 0) return PreviewChoice::ASCII;
  return PreviewChoice::RIP;
}

struct BulletinMaking::Parts {
  Making making;
};

BulletinMaking::BulletinMaking(const Config& config, const bool make[BULLETIN_FORMS],
                               MemoryBulletins* bulletins)
    : parts_(std::make_unique<Parts>()) {
  ByteSink* sinks[BULLETIN_FORMS] = {};
  for (int form = 0; form < BULLETIN_FORMS; form++) {
    if (!make[form]) continue;
    BulletinBeingMade& bulletin = parts_->making.bulletins[form];
    bulletin.memory = std::make_unique<MemoryOutput>(&bulletins->bytes[form]);
    sinks[form] = bulletin.memory.get();
  }
  open_writers(config, sinks, bulletins->made);
}

BulletinMaking::BulletinMaking(const Config& config, ByteSink* const sinks[BULLETIN_FORMS],
                               bool made[BULLETIN_FORMS])
    : parts_(std::make_unique<Parts>()) {
  open_writers(config, sinks, made);
}

void BulletinMaking::open_writers(const Config& config, ByteSink* const sinks[BULLETIN_FORMS],
                                  bool made[BULLETIN_FORMS]) {
  Making& making = parts_->making;
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  for (int form = 0; form < BULLETIN_FORMS; form++) {
    if (sinks[form] == nullptr || is_none_path(paths[form])) continue;
    BulletinBeingMade& bulletin = making.bulletins[form];
    bulletin.stream = std::make_unique<TextStream>(sinks[form]);
    TextStream* out = bulletin.stream.get();
    BulletinForm kind = static_cast<BulletinForm>(form);
    if (kind == BulletinForm::ANSI) bulletin.writer = std::make_unique<AnsiBulletin>(config, out);
    if (kind == BulletinForm::ASCII) bulletin.writer = std::make_unique<AsciiBulletin>(config, out);
    if (kind == BulletinForm::RIP) bulletin.writer = std::make_unique<RipBulletin>(config, out);
    bulletin.writer->begin();
    making.open[making.count++] = &bulletin;
    made[form] = true;
  }
}

BulletinMaking::~BulletinMaking() = default;

void BulletinMaking::add_name(const char* name) {
  Making& making = parts_->making;
  for (int i = 0; i < making.count; i++) making.open[i]->writer->add_name(name);
}

bool BulletinMaking::finish(uint32_t donor_count) {
  Making& making = parts_->making;
  bool written = true;
  for (int i = 0; i < making.count; i++) {
    making.open[i]->writer->finish(donor_count);
    if (!making.open[i]->stream->flush()) written = false;
  }
  return written;
}

namespace {

// What is drawn of a picture's rows as they scroll off: into the text, and
// on to the output a block at a time.
constexpr size_t DRAWING_BLOCK = 64 * 1024;

class RowDrawing : public ScrolledRowSink {
 public:
  RowDrawing(const DrawingForm& form, std::string* text, DrawingOutput* output)
      : drawer_(form), text_(text), output_(output) {}
  void take_row(const PictureCell* cells) override { draw(cells); }
  void draw(const PictureCell* cells) {
    drawer_.draw_row(cells, text_);
    if (output_ != nullptr && text_->size() >= DRAWING_BLOCK) output_->add(text_);
  }

 private:
  PictureDrawer drawer_;
  std::string* text_;
  DrawingOutput* output_;
};

}  // namespace

bool draw_bulletin_in_passes(const std::function<bool(BulletinPicture*)>& feed,
                             const std::string& title, const DrawingForm& form, std::string* text,
                             DrawingOutput* output) {
  // First the rows are counted, for the title; nothing that scrolls off is
  // kept.
  int rows = 0;
  {
    BulletinPicture counting;
    counting.keep_scrolled_rows(0);
    if (!feed(&counting)) return false;
    rows = counting.row_count();
  }
  *text += format_text("%s, %d %s:\n", title.c_str(), rows, rows == 1 ? "row" : "rows");
  RowDrawing drawing(form, text, output);
  BulletinPicture picture;
  picture.keep_scrolled_rows(0, &drawing);
  if (!feed(&picture)) return false;
  // Then the screen's rows, to the picture's end; a file that changed
  // between the two readings ends where its first reading did.
  for (int row = picture.scrolled_row_count(); row < std::min(rows, picture.row_count()); row++) {
    drawing.draw(picture.row(row));
  }
  *text += '\n';
  if (output != nullptr) output->add(text);
  return true;
}

BlockReading read_in_blocks(InputFile* file, uint64_t size_max,
                            const std::function<bool(const char*, size_t)>& take) {
  std::unique_ptr<char[]> block = std::make_unique<char[]>(SHOW_BLOCK);
  uint64_t total = 0;
  for (;;) {
    errno = 0;
    long got = file->read(block.get(), SHOW_BLOCK);
    if (got < 0) return BlockReading::READ_FAILED;
    if (got == 0) return BlockReading::WHOLE;
    total += static_cast<uint64_t>(got);
    if (total > size_max) return BlockReading::TOO_LARGE;
    if (!take(block.get(), static_cast<size_t>(got))) return BlockReading::STOPPED;
  }
}

namespace {

// How a file to draw is named in the lines about reading it: its name
// (quoted) and what follows it.
struct ReadName {
  std::string name;
  std::string note;
};

// Tells how reading |file| ended, when it did not end well. False then.
bool read_well(BlockReading end, const ReadName& file, Messages* messages) {
  if (end == BlockReading::TOO_LARGE) {
    messages->add("%s is larger than 1 GiB, which no bulletin is (a device?); it is not drawn",
                  file.name.c_str());
    return false;
  }
  if (end == BlockReading::READ_FAILED) {
    int error = errno;
    messages->add("cannot read %s%s: %s", file.name.c_str(), file.note.c_str(),
                  error != 0 ? strerror(error) : "a read failed");
    return false;
  }
  return true;
}

// A bulletin written into a scratch file with no name (by --preview, or
// copied from a pipe by --show), which vanishes when it is closed however
// the run ends; then read back from its start, as often as it is rewound.
class ScratchBulletin : public ByteSink, public InputFile {
 public:
  explicit ScratchBulletin(std::unique_ptr<PlainFile> file) : file_(std::move(file)) {}
  bool write(const char* data, size_t size) override {
    if (!file_->write_at(written_, data, size)) {
      error_ = errno;
      return false;
    }
    written_ += size;
    return true;
  }
  long read(void* buffer, size_t size) override {
    size_t got = 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, written_ - read_));
    if (size == 0) return 0;
    if (!file_->read_at(read_, static_cast<char*>(buffer), size, &got)) return -1;
    read_ += got;
    return static_cast<long>(got);
  }
  FileIdentity identity() const override {
    FileIdentity identity;
    file_->identity(&identity);
    return identity;
  }
  bool rewind() override {
    read_ = 0;
    return true;
  }
  // The reason the first failed write gave, 0 while none failed.
  int error() const { return error_; }

 private:
  std::unique_ptr<PlainFile> file_;
  uint64_t written_ = 0;
  uint64_t read_ = 0;
  int error_ = 0;
};

// A bulletin's file to draw, open at its start: one of --show's, or a
// scratch copy that --preview made.
struct FileToDraw {
  InputFile* file = nullptr;
  // The bulletin's path: a picture is named after it.
  const char* path = nullptr;
  // The line above its drawing.
  std::string title;
  ReadName read_name;
  // A RIP scene, drawn as pictures of its pages |pages|, a block at a time.
  bool rip = false;
  const PageRange* pages = nullptr;
  // The name its pictures take (name_pictures), the extension still added.
  std::string stem;
  // The most that is read of it.
  uint64_t size_max = 0;
  // Where a scratch copy of a file that cannot be read twice is made.
  FileSystem* file_system = nullptr;
};

// Draws |what| into |text| (and on to |output|), as --show and --preview
// both draw a bulletin: a RIP scene is drawn a block at a time, a page at a
// time; a file that can be read twice is drawn as it is read, holding a
// screen and a block; one that cannot be read twice (a pipe) is copied into
// a scratch file first, and drawn from that. False after a failure told in
// |messages|.
bool draw_file(const FileToDraw& what, const DrawingForm& form, std::string* text,
               Messages* messages, DrawingOutput* output) {
  InputFile* file = what.file;
  auto feed_picture = [&](BulletinPicture* picture) {
    return read_in_blocks(file, what.size_max, [picture](const char* data, size_t size) {
      picture->feed(data, size);
      return true;
    });
  };
  if (what.rip) {
    bool drawn = show_rip_file(file, what.path, what.stem, *what.pages, text, messages);
    if (output != nullptr) output->add(text);
    return drawn;
  }
  if (!file->rewind()) {
    // A pipe or a terminal cannot be read twice: what it gives is copied
    // into a scratch file with no name, a block at a time, and drawn from
    // there, so that a pipe too costs a screen and a block.
    std::vector<ScratchTried> tried;
    errno = 0;
    std::unique_ptr<PlainFile> scratch = open_scratch_for(what.file_system, nullptr, &tried);
    if (!scratch) {
      messages->add("cannot draw %s: it cannot be read twice, and no scratch file for a copy of "
                    "it could be made (%s)",
                    what.read_name.name.c_str(),
                    tried.empty() ? "no directory for one" : scratch_places(tried).c_str());
      return false;
    }
    ScratchBulletin copy(std::move(scratch));
    // A failed write is told after the reading, with its reason.
    BlockReading end = read_in_blocks(file, what.size_max, [&copy](const char* data, size_t size) {
      copy.write(data, size);
      return true;
    });
    if (!read_well(end, what.read_name, messages)) return false;
    if (copy.error() != 0) {
      messages->add("cannot draw %s: its copy could not be written to a scratch file: %s",
                    what.read_name.name.c_str(), strerror(copy.error()));
      return false;
    }
    FileToDraw again = what;
    again.file = &copy;
    return draw_file(again, form, text, messages, output);
  }
  if (form.pictures) {
    // The picture keeps only the rows it holds.
    BulletinPicture picture;
    text_picture_keeping(&picture);
    bool drawn = read_well(feed_picture(&picture), what.read_name, messages) &&
                 write_text_screen_picture(picture, what.path, text, messages, what.stem.c_str());
    if (output != nullptr) output->add(text);
    return drawn;
  }
  BlockReading end = BlockReading::WHOLE;
  bool drawn = draw_bulletin_in_passes(
      [&](BulletinPicture* picture) {
        // Each reading starts from the first byte.
        if (!file->rewind()) {
          end = BlockReading::READ_FAILED;
          return false;
        }
        end = feed_picture(picture);
        return end == BlockReading::WHOLE;
      },
      what.title, form, text, output);
  if (!drawn) {
    // What was drawn of it ends with a line end.
    if (!text->empty() && text->back() != '\n') *text += '\n';
    read_well(end, what.read_name, messages);
  }
  return drawn;
}

// The scratch file for the bulletin at |path|: in the places a run takes
// one (TMPDIR, the bulletin's own directory, /tmp). Null after a failure
// told in |messages|.
std::unique_ptr<ScratchBulletin> open_scratch_bulletin(FileSystem* file_system,
                                                       const std::string& where,
                                                       const char* form_name, const char* path,
                                                       Messages* messages) {
  std::string name;
  errno = 0;
  std::unique_ptr<Directory> beside = file_system->open_directory_of(path, &name);
  std::vector<ScratchTried> tried;
  std::unique_ptr<PlainFile> scratch = open_scratch_for(file_system, beside.get(), &tried);
  if (!scratch) {
    messages->add(
        "%scannot preview the %s bulletin %s: no scratch file for its bytes could be "
        "made (%s)",
        where.c_str(), form_name, quoted_value(path).c_str(),
        tried.empty() ? "no directory for one" : scratch_places(tried).c_str());
    return nullptr;
  }
  return std::make_unique<ScratchBulletin>(std::move(scratch));
}

}  // namespace

int run_preview(const char* config_path, PreviewChoice choice, const DrawingForm& form,
                FileSystem* file_system, std::string* text, Messages* messages, bool forced,
                const PageRange& pages, DrawingOutput* output) {
  bool make[BULLETIN_FORMS] = {
      choice == PreviewChoice::ANSI_AND_ASCII || choice == PreviewChoice::ANSI,
      choice == PreviewChoice::ANSI_AND_ASCII || choice == PreviewChoice::ASCII,
      choice == PreviewChoice::RIP};
  OpenedBoard board(file_system, messages, BoardUse::LOOK);
  if (!open_board_to_look(config_path, &board)) return 1;
  const Config& config = board.config();
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  // Each bulletin is written into a scratch file as the user file is
  // scanned, once, so that only a block of it is ever held.
  std::unique_ptr<ScratchBulletin> scratch[BULLETIN_FORMS];
  ByteSink* sinks[BULLETIN_FORMS] = {};
  for (int form_index = 0; form_index < BULLETIN_FORMS; form_index++) {
    if (!make[form_index] || is_none_path(paths[form_index])) continue;
    scratch[form_index] =
        open_scratch_bulletin(file_system, board.location(ANSI_PATH_VALUE + form_index),
                              FORM_NAMES[form_index], paths[form_index], messages);
    if (!scratch[form_index]) return 1;
    sinks[form_index] = scratch[form_index].get();
  }
  bool made[BULLETIN_FORMS] = {};
  BulletinMaking making(config, sinks, made);
  ScanResult scan;
  if (!board.scan(skip_record, add_donor, nullptr, &making, &scan)) return 1;
  if (!making.finish(scan.donor_count)) {
    for (int form_index = 0; form_index < BULLETIN_FORMS; form_index++) {
      if (!scratch[form_index] || scratch[form_index]->error() == 0) continue;
      messages->add(
          "%scannot preview the %s bulletin %s: its bytes could not be written to a "
          "scratch file: %s",
          board.location(ANSI_PATH_VALUE + form_index).c_str(), FORM_NAMES[form_index],
          quoted_value(paths[form_index]).c_str(), strerror(scratch[form_index]->error()));
    }
    return 1;
  }
  int status = board.run_would_refuse(forced) ? 1 : 0;
  std::vector<const char*> pictured(BULLETIN_FORMS, nullptr);
  std::vector<bool> rip(BULLETIN_FORMS, false);
  for (int form_index = 0; form_index < BULLETIN_FORMS; form_index++) {
    if (make[form_index] && made[form_index]) pictured[form_index] = paths[form_index];
    rip[form_index] = static_cast<BulletinForm>(form_index) == BulletinForm::RIP;
  }
  std::vector<PictureStem> stems = stems_of(pictured, rip, form.pictures, pages);
  for (int form_index = 0; form_index < BULLETIN_FORMS; form_index++) {
    if (!make[form_index]) continue;
    std::string where = board.location(ANSI_PATH_VALUE + form_index);
    if (!made[form_index]) {
      messages->add("%sthe %s bulletin is not wanted (NONE), so there is none to draw",
                    where.c_str(), FORM_NAMES[form_index]);
      continue;
    }
    if ((rip[form_index] || form.pictures) &&
        !may_draw(stems[form_index], paths[form_index], messages, &status)) {
      continue;
    }
    FileToDraw what;
    what.file = scratch[form_index].get();
    what.path = paths[form_index];
    what.title = format_text("The %s bulletin %s (not written)", FORM_NAMES[form_index],
                             quoted_value(paths[form_index]).c_str());
    what.read_name = {format_text("the scratch copy of the %s bulletin %s", FORM_NAMES[form_index],
                                  quoted_value(paths[form_index]).c_str()),
                      ""};
    what.rip = rip[form_index];
    what.stem = stems[form_index].stem;
    what.pages = &pages;
    what.size_max = UINT64_MAX;
    what.file_system = file_system;
    if (!draw_file(what, form, text, messages, output)) status = 1;
  }
  return status;
}

int run_show(const std::vector<const char*>& files, const DrawingForm& form,
             FileSystem* file_system, std::string* text, Messages* messages,
             const PageRange& pages, DrawingOutput* output) {
  int status = 0;
  std::vector<bool> rip;
  for (const char* path : files) rip.push_back(names_rip_scene(path));
  std::vector<PictureStem> stems = stems_of(files, rip, form.pictures, pages);
  for (size_t index = 0; index < files.size(); index++) {
    const char* path = files[index];
    if ((rip[index] || form.pictures) && !may_draw(stems[index], path, messages, &status)) {
      continue;
    }
    errno = 0;
    std::unique_ptr<InputFile> file = file_system->open_input(path);
    if (!file) {
      int error = errno;
      std::string problem = open_problem(path, OpenKind::INPUT, error, probe_path(path));
      messages->add("cannot open %s%s: %s", quoted_system_text(path).c_str(),
                    relative_note(path).c_str(),
                    problem.empty() ? "the system gave no reason" : problem.c_str());
      status = 1;
      continue;
    }
    FileToDraw what;
    what.file = file.get();
    what.path = path;
    what.title = quoted_system_text(path);
    what.read_name = {quoted_system_text(path), relative_note(path)};
    what.rip = rip[index];
    what.stem = stems[index].stem;
    what.pages = &pages;
    what.size_max = SHOW_SIZE_MAX;
    what.file_system = file_system;
    if (!draw_file(what, form, text, messages, output)) status = 1;
  }
  return status;
}

int run_preview_command(const CommandLine& command_line, FileSystem* file_system,
                        Messages* messages) {
  if (command_line.command != Command::SHOW && !command_line.ignored.empty()) {
    report_ignored_arguments(messages, command_line.ignored);
  }
  // Drawings of a caller's screen are 80 columns wide; the pictures' lines
  // and the RIP pages' are not.
  bool drawings = command_line.command != Command::LIST && !command_line.picture;
  if (drawings && command_line.command == Command::SHOW) {
    drawings = std::any_of(command_line.operands.begin(), command_line.operands.end(),
                           [](const char* path) { return !names_rip_scene(path); });
  } else if (drawings) {
    drawings = preview_choice(command_line.command_value) != PreviewChoice::RIP;
  }
  std::string output;
  DrawingOutput drawing(drawings);
  if (drawing.cannot_show()) {
    messages->add(
        "the preview needs a terminal of 80 columns and this one has %d, which would fold "
        "every row; widen it, or install less or set PAGER to a pager that scrolls sideways",
        drawing.columns());
    return 1;
  }
  int status = 1;
  try {
    if (command_line.command == Command::LIST) {
      ListRequest request;
      request.json = command_line.json;
      request.forced = command_line.force;
      status = run_list(command_line.config_path, file_system, &output, messages, request);
      write_standard_output_text(output);
      return status;
    }
    DrawingForm form = standard_output_drawing_form();
    form.pictures = command_line.picture;
    PageRange pages;
    if (command_line.first_page != 0) {
      pages = {command_line.first_page, command_line.last_page, true};
    }
    status = command_line.command == Command::SHOW
                 ? run_show(command_line.operands, form, file_system, &output, messages, pages,
                            &drawing)
                 : run_preview(command_line.config_path, preview_choice(command_line.command_value),
                               form, file_system, &output, messages, command_line.force, pages,
                               &drawing);
  } catch (const std::exception& failure) {
    // A bulletin larger than memory (a device read without end, say): the
    // drawing stops where it was.
    messages->add("ran out of memory (%s); %s", failure.what(),
                  drawing.started() ? "the drawing stops there" : "nothing was drawn");
    drawing.finish();
    return 1;
  }
  drawing.add(&output);
  if (!drawing.finish()) {
    messages->add("the pager %s could not be run; set PAGER to one that can, or to cat",
                  quoted_system_text(drawing.pager().c_str()).c_str());
    status = 1;
  }
  return status;
}
