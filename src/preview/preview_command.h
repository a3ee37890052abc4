// keldaran --preview and --show: bulletins drawn on the sysop's terminal as
// a caller's 80 x 25 ANSI terminal shows them. --preview makes the bulletins
// a run would write into scratch files with no name, and writes no bulletin;
// --show reads bulletin files that are already on disk, ours or any other
// tool's. Both draw a file as they read it, so that they hold a screen and a
// block of it, not the whole.
#ifndef KELDARAN_PREVIEW_PREVIEW_COMMAND_H_
#define KELDARAN_PREVIEW_PREVIEW_COMMAND_H_

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "config/value_text.h"
#include "options/options.h"
#include "picture/rip_pictures.h"
#include "platform/byte_sink.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "preview/picture_drawing.h"
#include "preview/preview_output.h"

// Which bulletins --preview draws.
enum class PreviewChoice {
  ANSI_AND_ASCII,  // --preview: the ANSI bulletin, then the ASCII one
  ANSI,            // --preview=ansi
  ASCII,           // --preview=ascii
  RIP,             // --preview=rip: pictures of the RIP scene
};

// Runs --list, --preview or --show as |command_line| asks: what they show
// goes to standard output, a drawing through the pager when it is taller
// than the terminal; the lines for the sysop go to |messages|, for the
// caller to write after it. Returns the status: 0, or 1 after a failure
// (running out of memory among them).
int run_preview_command(const CommandLine& command_line, FileSystem* file_system,
                        Messages* messages);

// The choice that --preview=|value| names (ansi, ascii or rip); null, the
// ANSI and the ASCII bulletins.
PreviewChoice preview_choice(const char* value);

// Bulletins made in memory, exactly the bytes a run would write into them,
// each at the index of its BulletinForm.
struct MemoryBulletins {
  bool made[BULLETIN_FORMS] = {};
  std::string bytes[BULLETIN_FORMS];
};

// Bulletins being made as a scan of the user file goes, with the run's own
// writers: each that |make| asks for and |config| wants (its path is not
// NONE), into |bulletins| in memory.
class BulletinMaking {
 public:
  BulletinMaking(const Config& config, const bool make[BULLETIN_FORMS], MemoryBulletins* bulletins);
  // The same into |sinks| instead: each form whose sink is not null and that
  // |config| wants, |made| saying which.
  BulletinMaking(const Config& config, ByteSink* const sinks[BULLETIN_FORMS],
                 bool made[BULLETIN_FORMS]);
  ~BulletinMaking();
  BulletinMaking(const BulletinMaking&) = delete;
  BulletinMaking& operator=(const BulletinMaking&) = delete;
  // Each donator in turn, as the run hands them to its writers.
  void add_name(const char* name);
  // After the scan: ends each bulletin with the donators' count. False when
  // a write to any of the sinks failed (never for memory).
  bool finish(uint32_t donor_count);

 private:
  void open_writers(const Config& config, ByteSink* const sinks[BULLETIN_FORMS],
                    bool made[BULLETIN_FORMS]);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Draws the bulletins that |choice| picks as the configuration |config_path|
// makes them, each under a line that names it, into |text| in the |form|
// given. Returns 0, or 1 after a failure told in |messages| (among them a
// scratch file that could not be made or written: then nothing is drawn).
// The user file is scanned once, the bulletins written into scratch files
// with no name, then each drawn from its file as run_show() draws one.
// The status is 1 too where a run would refuse the board (unless |forced|),
// so that a preview that passes is one a run publishes.
// The RIP bulletin's pictures are of the pages |pages|. With |output|, the
// drawing goes to it as it is made, as for run_show().
int run_preview(const char* config_path, PreviewChoice choice, const DrawingForm& form,
                FileSystem* file_system, std::string* text, Messages* messages, bool forced = false,
                const PageRange& pages = PageRange(), DrawingOutput* output = nullptr);

// Draws each of |files| in turn, as above. A file that cannot be read is
// told in |messages| and the others are still drawn; the status is then 1.
// A RIP file (named *.RIP) is read in blocks and drawn as pictures of the
// pages |pages|, whatever the form. The pictures of the files are named by
// name_pictures: a file given again by the same path is drawn once, and one
// whose pictures would take the names of another's is told and not drawn
// (the status is then 1).
// With |output|, what is drawn goes to it as it is made, |text| holding
// no more than a block of it at a time: an ANSI or ASCII file is read in
// blocks twice (once to count its rows, once to draw them as they scroll
// off), so that only the screen and a block are held, however long the
// file. A file that cannot be read twice (a pipe) is copied into a scratch
// file with no name first, and drawn from there.
int run_show(const std::vector<const char*>& files, const DrawingForm& form,
             FileSystem* file_system, std::string* text, Messages* messages,
             const PageRange& pages = PageRange(), DrawingOutput* output = nullptr);

// How read_in_blocks() ended.
enum class BlockReading {
  WHOLE,        // at the end of the file
  STOPPED,      // |take| asked to stop: the rest is not read
  TOO_LARGE,    // more than the most asked for: the rest is not read
  READ_FAILED,  // a read failed, errno set
};

// Reads |file| from where it stands to its end, a block of 64 KiB at a
// time, handing each block to |take|; stops once more than |size_max|
// bytes were read, or when |take| gives false. The one reading loop of
// --show and --preview, for any form, and of --list's old ASCII bulletin.
BlockReading read_in_blocks(InputFile* file, uint64_t size_max,
                            const std::function<bool(const char*, size_t)>& take);

// The drawing of a bulletin that |feed| hands to a picture from its start,
// as often as it is called (twice: to count its rows, then to draw them),
// with a first line that says what it is: "|title|, 23 rows:";
// false from |feed| stops the drawing. The rows are drawn into |text| as
// they scroll off, and |text| is handed to |output|, when there is one,
// whenever it holds a block. False when |feed| failed.
bool draw_bulletin_in_passes(const std::function<bool(BulletinPicture*)>& feed,
                             const std::string& title, const DrawingForm& form, std::string* text,
                             DrawingOutput* output);

#endif  // KELDARAN_PREVIEW_PREVIEW_COMMAND_H_
