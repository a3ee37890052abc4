#include "picture/picture_names.h"

#include "picture/picture_file.h"

namespace {

std::string lower_case(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// |name| without its extension, as a RIP bulletin's pictures are named
// ("DONORS.RIP" gives "DONORS"); a name that is only an extension keeps it.
std::string without_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

// The folders of |path| and its file name, a drive ("C:"), "." and empty
// folders left out.
std::vector<std::string> parts_of(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  auto end_part = [&] {
    bool drive = parts.empty() && part.size() == 2 && part[1] == ':';
    if (!part.empty() && part != "." && !drive) parts.push_back(part);
    part.clear();
  };
  for (const char* at = path; *at != '\0'; at++) {
    if (*at == '/' || *at == '\\') {
      end_part();
    } else {
      part += *at;
    }
  }
  end_part();
  return parts;
}

std::string joined_parts(const std::vector<std::string>& parts, char between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

// The stem of |input| as its file name alone, or its whole path.
std::string stem_of(const PictureInput& input, bool whole_path) {
  std::string name = file_name_of(input.path);
  if (whole_path) {
    std::vector<std::string> parts = parts_of(input.path);
    if (!parts.empty()) parts.back() = name;
    name = joined_parts(parts, '-');
  }
  if (input.rip) {
    name = without_extension(name);
    return name.empty() ? "RIP" : name;
  }
  return name.empty() ? "bulletin" : name;
}

// True when the text screen picture of |text_stem| is one of the pages
// |first| to |last| of the RIP pictures of |rip_stem|: "X-page3" and "X".
bool is_page_of(const std::string& text_stem, const std::string& rip_stem, size_t first,
                size_t last) {
  std::string lead = rip_stem + "-page";
  if (text_stem.compare(0, lead.size(), lead) != 0) return false;
  std::string digits = text_stem.substr(lead.size());
  if (digits.empty() || digits.size() > 18 || digits[0] == '0') return false;
  size_t page = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    page = page * 10 + static_cast<size_t>(c - '0');
  }
  return page >= first && page <= last;
}

bool clash(const PictureInput& a, const std::string& a_stem, const PictureInput& b,
           const std::string& b_stem, size_t first, size_t last) {
  std::string a_lower = lower_case(a_stem), b_lower = lower_case(b_stem);
  if (a.rip == b.rip) return a_lower == b_lower;
  return a.rip ? is_page_of(b_lower, a_lower, first, last)
               : is_page_of(a_lower, b_lower, first, last);
}

}  // namespace

std::vector<PictureStem> name_pictures(const std::vector<PictureInput>& inputs, size_t first_page,
                                       size_t last_page) {
  std::vector<PictureStem> stems(inputs.size());
  for (size_t i = 0; i < inputs.size(); i++) {
    std::string path = joined_parts(parts_of(inputs[i].path), '/');
    std::string name = lower_case(file_name_of(inputs[i].path));
    bool shared = false;
    for (size_t j = 0; j < inputs.size(); j++) {
      if (j == i) continue;
      if (joined_parts(parts_of(inputs[j].path), '/') == path) {
        if (j < i) stems[i].repeated = true;
      } else if (lower_case(file_name_of(inputs[j].path)) == name) {
        shared = true;
      }
    }
    if (stems[i].repeated) continue;
    std::string stem = stem_of(inputs[i], shared);
    for (size_t j = 0; j < i && stems[i].clashes_with.empty(); j++) {
      if (stems[j].stem.empty()) continue;
      if (clash(inputs[i], stem, inputs[j], stems[j].stem, first_page, last_page)) {
        stems[i].clashes_with = inputs[j].path;
      }
    }
    if (stems[i].clashes_with.empty()) stems[i].stem = stem;
  }
  return stems;
}
