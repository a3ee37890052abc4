/*
 * Sends drawings to standard output, directly or through a pager. On a terminal wide enough, add()
 * holds text until its lines fill the rows, then start_pager() hands it on and later text follows
 * without being held. finish() must come last: it writes a drawing that never filled the screen,
 * which the destructor would drop, and waits for the pager.
 */
#include "preview/preview_output.h"

#include <algorithm>
#include <cstdlib>

#include "platform/console.h"
#include "platform/pager.h"

DrawingForm standard_output_drawing_form() {
  DrawingForm form;
  ConsoleForm console = standard_output_form();
  form.colour = console == ConsoleForm::TERMINAL && prepare_standard_output_for_sequences();
  int rows = 0;
  if (console == ConsoleForm::LOG || !standard_output_size(&form.terminal_columns, &rows)) {
    form.terminal_columns = 0;
  }
  return form;
}

std::string pager_command(int terminal_columns, int columns_needed) {
  const char* pager = getenv("PAGER");
  if (pager != nullptr && pager[0] != '\0') return pager;
  if (!program_on_path("less")) return "";
  return terminal_columns > 0 && terminal_columns < columns_needed ? "less -R -S" : "less -R";
}

struct DrawingOutput::Pager {
  PagerPipe pipe;
};

DrawingOutput::DrawingOutput(bool drawings) {
  if (standard_output_form() == ConsoleForm::LOG || !standard_output_size(&columns_, &rows_)) {
    where_ = Where::STANDARD_OUTPUT;
    columns_ = 0;
    return;
  }
  narrow_ = drawings && columns_ > 0 && columns_ < PICTURE_COLUMNS;
  if (narrow_) {
    command_ = pager_command(columns_, PICTURE_COLUMNS);
    // Nothing can show the rows unfolded, so send() drops all text, and finish() still gives true.
    if (command_.empty()) where_ = Where::NOWHERE;
  }
}

DrawingOutput::~DrawingOutput() = default;

void DrawingOutput::send(const std::string& text) {
  if (text.empty() || where_ == Where::NOWHERE) return;
  written_ = true;
  if (where_ == Where::PAGER) {
    pager_->pipe.write(text.data(), text.size());
  } else {
    write_standard_output_text(text);
  }
}

void DrawingOutput::start_pager() {
  // The fallback when there is no pager or it does not start; leaving HOLDING also makes add()
  // pass later text straight on.
  where_ = Where::STANDARD_OUTPUT;
  if (!command_.empty()) {
    pager_ = std::make_unique<Pager>();
    if (pager_->pipe.start(command_.c_str())) where_ = Where::PAGER;
  }
  send(held_);
  held_.clear();
  held_.shrink_to_fit();
}

void DrawingOutput::add(std::string* text) {
  if (where_ != Where::HOLDING) {
    send(*text);
    text->clear();
    return;
  }
  held_lines_ += std::count(text->begin(), text->end(), '\n');
  held_ += *text;
  text->clear();
  // Too narrow for the drawings: through the pager, however short.
  if (narrow_ && !held_.empty()) {
    start_pager();
    return;
  }
  // With 24 rows, 23 lines are still held and the 24th starts the pager.
  if (held_lines_ < rows_) return;
  // Taller than the terminal: through the pager, when there is one.
  command_ = pager_command(columns_, PICTURE_COLUMNS);
  start_pager();
}

bool DrawingOutput::finish() {
  if (where_ == Where::HOLDING) where_ = Where::STANDARD_OUTPUT;
  if (where_ == Where::NOWHERE) return true;
  // Empty once start_pager() has run, so this writes only a drawing that was held to the end.
  send(held_);
  held_.clear();
  return where_ != Where::PAGER || pager_->pipe.finish();
}
