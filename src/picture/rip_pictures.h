// Pictures of a RIP bulletin's pages, written to files: what --preview=rip
// and --show of a .RIP file call.
#ifndef KELDARAN_PICTURE_RIP_PICTURES_H_
#define KELDARAN_PICTURE_RIP_PICTURES_H_

#include <string>
#include <vector>

#include "picture/rip_scene.h"
#include "platform/messages.h"

// Draws the RIP file |rip_bytes| (draw_rip_pages) and writes a picture of
// each of its pages as it ends, in this build's form (PICTURE_FILE_EXTENSION): page n
// goes to |out_prefix| "-page" n "." PICTURE_FILE_EXTENSION, so the prefix
// "out/DONORS" gives out/DONORS-page1.png, out/DONORS-page2.png, ... A file
// of that name is replaced. |written| gets the paths written, in page
// order; |reports| what the pictures leave out, by the line of the file.
// False, with the path and the system's reason in |error|, when a picture
// cannot be encoded or written; the pictures before it stay written (and
// are in |written|), the one that failed is removed.
bool write_rip_pictures(const std::string& rip_bytes, const std::string& out_prefix,
                        std::vector<std::string>* written, std::vector<SceneReport>* reports,
                        std::string* error);

// The prefix of the pictures of the RIP file |rip_path|: its name without
// its directory and its extension, so that they go into the current
// directory ("out/DONORS.RIP" gives "DONORS", and DONORS-page1.png).
std::string picture_prefix(const char* rip_path);

// What --preview=rip and --show call for a RIP bulletin: writes the
// pictures of |bytes|, the bulletin whose path is |rip_path|, with the
// prefix picture_prefix(rip_path); adds to |text| a line for each picture
// ("out/DONORS.RIP, page 1: DONORS-page1.png"); adds to |messages|
// each thing the pictures leave out ("keldaran: out/DONORS.RIP:12: ...")
// and a failure. False after a failure.
bool draw_rip_pictures(const std::string& bytes, const char* rip_path, std::string* text,
                       Messages* messages);

#endif  // KELDARAN_PICTURE_RIP_PICTURES_H_
