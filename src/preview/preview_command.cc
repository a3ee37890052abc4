#include "preview/preview_command.h"

#include <cerrno>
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
#include "picture/rip_pictures.h"
#include "picture/text_screen_picture.h"
#include "platform/byte_sink.h"
#include "platform/console.h"
#include "platform/format_text.h"
#include "preview/list_command.h"
#include "preview/preview_output.h"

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

// One bulletin being made: its file, its stream and its writer.
struct BulletinInMemory {
  std::unique_ptr<MemoryOutput> file;
  std::unique_ptr<TextStream> stream;
  std::unique_ptr<BulletinWriter> writer;
};

struct Making {
  BulletinInMemory bulletins[BULLETIN_FORMS];
  int count = 0;
  BulletinInMemory* open[BULLETIN_FORMS];
};

void skip_record(void*, int64_t) {}

// As the run's own on_donor: each open writer in the order ANSI, ASCII, RIP.
bool add_donor(void* context, const char* name, int32_t) {
  static_cast<MemoryMaking*>(context)->add_name(name);
  return true;
}

// More than any bulletin holds: a run of 10,000,000 donators writes an
// ANSI bulletin of about 900 MB. Beyond it --show stops reading, so that a
// device read without end cannot take all the memory there is.
constexpr size_t SHOW_SIZE_MAX = size_t{1} << 30;

const char* const FORM_NAMES[BULLETIN_FORMS] = {"ANSI", "ASCII", "RIP"};

// True when |path| ends in ".RIP", in any case of letters: a RIP scene,
// which is drawn as pictures rather than on the terminal.
bool names_rip_scene(const char* path) {
  size_t length = strlen(path);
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

}  // namespace

PreviewChoice preview_choice(const char* value) {
  if (value == nullptr) return PreviewChoice::ANSI_AND_ASCII;
  if (strcmp(value, "ansi") == 0) return PreviewChoice::ANSI;
  if (strcmp(value, "ascii") == 0) return PreviewChoice::ASCII;
  return PreviewChoice::RIP;
}

struct MemoryMaking::Parts {
  Making making;
};

MemoryMaking::MemoryMaking(const Config& config, const bool make[BULLETIN_FORMS],
                           MemoryBulletins* bulletins)
    : parts_(std::make_unique<Parts>()) {
  Making& making = parts_->making;
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  for (int form = 0; form < BULLETIN_FORMS; form++) {
    if (!make[form] || is_none_path(paths[form])) continue;
    BulletinInMemory& bulletin = making.bulletins[form];
    bulletin.file = std::make_unique<MemoryOutput>(&bulletins->bytes[form]);
    bulletin.stream = std::make_unique<TextStream>(bulletin.file.get());
    TextStream* out = bulletin.stream.get();
    BulletinForm kind = static_cast<BulletinForm>(form);
    if (kind == BulletinForm::ANSI) bulletin.writer = std::make_unique<AnsiBulletin>(config, out);
    if (kind == BulletinForm::ASCII) bulletin.writer = std::make_unique<AsciiBulletin>(config, out);
    if (kind == BulletinForm::RIP) bulletin.writer = std::make_unique<RipBulletin>(config, out);
    bulletin.writer->begin();
    making.open[making.count++] = &bulletin;
    bulletins->made[form] = true;
  }
}

MemoryMaking::~MemoryMaking() = default;

void MemoryMaking::add_name(const char* name) {
  Making& making = parts_->making;
  for (int i = 0; i < making.count; i++) making.open[i]->writer->add_name(name);
}

void MemoryMaking::finish(uint32_t donor_count) {
  Making& making = parts_->making;
  for (int i = 0; i < making.count; i++) {
    making.open[i]->writer->finish(donor_count);
    making.open[i]->stream->flush();
  }
}

bool make_bulletins_in_memory(const char* config_path, const bool make[BULLETIN_FORMS],
                              FileSystem* file_system, Messages* messages,
                              MemoryBulletins* bulletins) {
  bulletins->board = std::make_unique<OpenedBoard>(file_system, messages, BoardUse::LOOK);
  OpenedBoard* board = bulletins->board.get();
  if (!open_board_to_look(config_path, board)) return false;
  MemoryMaking making(board->config(), make, bulletins);
  ScanResult scan;
  if (!board->scan(skip_record, add_donor, nullptr, &making, &scan)) return false;
  making.finish(scan.donor_count);
  return true;
}

void draw_bulletin(const std::string& bytes, const std::string& title, const DrawingForm& form,
                   std::string* text) {
  // Large: 80 cells for each of the rows a long bulletin scrolls by.
  std::unique_ptr<BulletinPicture> picture = std::make_unique<BulletinPicture>();
  picture->feed(bytes.data(), bytes.size());
  int rows = picture->row_count();
  *text += format_text("%s, %d %s:\n", title.c_str(), rows, rows == 1 ? "row" : "rows");
  draw_picture(*picture, form, text);
  *text += '\n';
}

int run_preview(const char* config_path, PreviewChoice choice, const DrawingForm& form,
                FileSystem* file_system, std::string* text, Messages* messages, bool forced) {
  bool make[BULLETIN_FORMS] = {
      choice == PreviewChoice::ANSI_AND_ASCII || choice == PreviewChoice::ANSI,
      choice == PreviewChoice::ANSI_AND_ASCII || choice == PreviewChoice::ASCII,
      choice == PreviewChoice::RIP};
  std::unique_ptr<MemoryBulletins> bulletins = std::make_unique<MemoryBulletins>();
  if (!make_bulletins_in_memory(config_path, make, file_system, messages, bulletins.get())) {
    return 1;
  }
  const Config& config = bulletins->board->config();
  const char* paths[BULLETIN_FORMS] = {config.ansi_path, config.ascii_path, config.rip_path};
  int status = bulletins->board->run_would_refuse(forced) ? 1 : 0;
  for (int form_index = 0; form_index < BULLETIN_FORMS; form_index++) {
    if (!make[form_index]) continue;
    std::string where = bulletins->board->location(ANSI_PATH_VALUE + form_index);
    if (!bulletins->made[form_index]) {
      messages->add("%sthe %s bulletin is not wanted (NONE), so there is none to draw",
                    where.c_str(), FORM_NAMES[form_index]);
      continue;
    }
    if (static_cast<BulletinForm>(form_index) == BulletinForm::RIP) {
      if (!draw_rip_pictures(bulletins->bytes[form_index], paths[form_index], text, messages)) {
        status = 1;
      }
      continue;
    }
    if (form.pictures) {
      if (!draw_text_screen_picture(bulletins->bytes[form_index], paths[form_index], text,
                                    messages)) {
        status = 1;
      }
      continue;
    }
    draw_bulletin(bulletins->bytes[form_index],
                  format_text("The %s bulletin %s (not written)", FORM_NAMES[form_index],
                              quoted_value(paths[form_index]).c_str()),
                  form, text);
  }
  return status;
}

int run_show(const std::vector<const char*>& files, const DrawingForm& form,
             FileSystem* file_system, std::string* text, Messages* messages) {
  int status = 0;
  for (const char* path : files) {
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
    std::string bytes;
    char block[64 * 1024];
    long got = 0;
    errno = 0;
    while (bytes.size() <= SHOW_SIZE_MAX && (got = file->read(block, sizeof block)) > 0) {
      bytes.append(block, static_cast<size_t>(got));
    }
    if (bytes.size() > SHOW_SIZE_MAX) {
      messages->add("%s is larger than 1 GiB, which no bulletin is (a device?); it is not drawn",
                    quoted_system_text(path).c_str());
      status = 1;
      continue;
    }
    if (got < 0) {
      int error = errno;
      messages->add("cannot read %s%s: %s", quoted_system_text(path).c_str(),
                    relative_note(path).c_str(), error != 0 ? strerror(error) : "a read failed");
      status = 1;
      continue;
    }
    if (names_rip_scene(path)) {
      if (!draw_rip_pictures(bytes, path, text, messages)) status = 1;
      continue;
    }
    if (form.pictures) {
      if (!draw_text_screen_picture(bytes, path, text, messages)) status = 1;
      continue;
    }
    draw_bulletin(bytes, quoted_system_text(path), form, text);
  }
  return status;
}

int run_preview_command(const CommandLine& command_line, FileSystem* file_system,
                        Messages* messages) {
  if (command_line.command != Command::SHOW && !command_line.ignored.empty()) {
    report_ignored_arguments(messages, command_line.ignored);
  }
  std::string output;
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
    status = command_line.command == Command::SHOW
                 ? run_show(command_line.operands, form, file_system, &output, messages)
                 : run_preview(command_line.config_path, preview_choice(command_line.command_value),
                               form, file_system, &output, messages, command_line.force);
  } catch (const std::exception& failure) {
    // A bulletin larger than memory (a device read without end, say):
    // nothing was written, so there is nothing to undo.
    messages->add("ran out of memory (%s); nothing was drawn", failure.what());
    return 1;
  }
  show_drawing(output);
  return status;
}
