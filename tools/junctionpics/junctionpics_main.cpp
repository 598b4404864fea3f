// junctionpics: writes the handheld program's junction pictures, checks a folder of them with the program's reader,
// and draws one picture (or two joined) as the next-crossing view does.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/kernel/codepage.h"
#include "tools/common/command_line.h"
#include "tools/junctionpics/junction_picture_table.h"

namespace {

namespace fs = std::filesystem;

// Offers three commands over a folder of junction pictures. main splits the options and checks the
// arguments of the chosen command before that command touches a file. Writing and checking are
// left to the picture table, and Check turns its findings into lines and an exit status. Draw
// points a JunctionImageView at the folder, lets it load, lay out and paint into a memory bitmap,
// and saves that as PNG. ParseInt and ParseRect set the limits that Draw's size arithmetic relies
// on.
constexpr char kUsage[] =
    "usage: junctionpics write --out DIR\n"
    "       junctionpics check DIR\n"
    "       junctionpics draw DIR N [M] [--rect L,T,R,B] -o OUT.png\n"
    "  write  writes every description picture (Bitmap<n>.txt) and the destination bitmaps (DestFlag.bmp,\n"
    "         DestAppr.bmp) into DIR, made when missing.\n"
    "  check  reads every picture of DIR with the program's reader and prints, per picture, its route and side\n"
    "         line counts, its extent and whether its route lines form one chain; exit 1 when a file is missing\n"
    "         or a picture has no route line.\n"
    "  draw   draws picture N of DIR (joined with picture M) with the next-crossing view's attributes into a\n"
    "         picture of the rectangle's size (default 0,0,240,200) and saves it as PNG (-o, --out).\n";

// The next-crossing view's attributes.
void SetViewAttributes(JunctionImageView& view) {
  view.SetAttributes(0xFF00, 0x7B5218, 0xB4FF, 0xB28A12, 0x3535FF, 0x7B5218, 0.05, 16, 40, 10, 10, u"");
}
// A COLORREF keeps red in the low byte, so this is red 0x18, green 0x52, blue 0x7B. The same value
// is passed twice to SetAttributes above; change them together.
constexpr COLORREF kViewBackground = 0x7B5218;

// Accepts a decimal number only when it fills the whole text and lies within -100000..100000. The
// limit keeps the cast to int exact and lets ParseRect subtract two values without overflow. On
// failure `value` is unchanged.
bool ParseInt(const std::string& text, int& value) {
  try {
    size_t used = 0;
    const long parsed = std::stol(text, &used);
    // stol stops at the first character that is no digit; without the length test "12x" would pass
    // as 12.
    if (used != text.size() || parsed < -100000 || parsed > 100000) return false;
    value = static_cast<int>(parsed);
    // stol throws when there is no number or it does not fit in a long; both count as a bad
    // number.
    return true;
  } catch (...) {
    return false;
  }
}

// Reads exactly four numbers and requires a rectangle with an area and sides of at most 4096.
// `rect` is already overwritten when only the size test fails, so a caller must not use it after
// false.
bool ParseRect(const std::string& text, RECT& rect) {
  int values[4];
  size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    // The fourth piece runs to the end of the text, so a fifth number is refused by ParseInt:
    // "0,0,240,200,5" leaves "200,5" as the last piece.
    const size_t comma = k < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return false;
    if (!ParseInt(text.substr(start, comma - start), values[k])) return false;
    start = comma + 1;
  }
  rect = RECT{values[0], values[1], values[2], values[3]};
  return rect.right > rect.left && rect.bottom > rect.top && rect.right - rect.left <= 4096 &&
         rect.bottom - rect.top <= 4096;
}

// The exit status depends on the list of problems, not on the printed lines: a route that is not
// one chain is only printed, while an oversized destination bitmap fails the check without a line
// of its own in the listing.
int Check(const tools::Tool& tool, const std::string& folder) {
  std::vector<std::string> problems;
  const std::vector<junctionpics::PictureCheck> checks = junctionpics::CheckJunctionPictures(folder, problems);
  for (const junctionpics::PictureCheck& check : checks) {
    if (!check.present) {
      std::printf("Bitmap%d.txt: missing\n", check.kind);
      continue;
    }
    std::printf("Bitmap%d.txt: %zu route lines, %zu side lines, %g x %g, %s\n", check.kind, check.route_lines,
                check.side_lines, static_cast<double>(check.width), static_cast<double>(check.height),
                check.one_chain ? "one route chain" : "route not one chain");
  }
  for (const std::string& problem : problems) tool.Failure(problem);
  return problems.empty() ? tools::kExitSuccess : tools::kExitFailure;
}

// Draws picture `first`, joined with `second` unless that is negative. `rect` must have an area,
// as ParseRect ensures; only its size matters, because the drawing starts at 0,0.
int Draw(const tools::Tool& tool, const std::string& folder, int first, int second, RECT rect,
         const std::string& out) {
  // The picture reads "<base>\ConfigFiles\HiWayImages\Bitmap<n>.txt": a folder of that name is used in place,
  // any other is copied below a scratch folder of that shape.
  fs::path base;
  // Set only when the pictures are copied. The cleanup depends on it, so a folder used in place is
  // not deleted.
  std::optional<fs::path> scratch;
  // Made absolute so that a relative name such as "HiWayImages" also has parents to compare.
  const fs::path given = fs::absolute(folder);
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // Letter case is ignored. A path with a trailing slash has an empty file name, so it takes the
  // copying branch even when its folders are named right.
  if (lower(given.filename().string()) == "hiwayimages" &&
      lower(given.parent_path().filename().string()) == "configfiles") {
    base = given.parent_path().parent_path();
  } else {
    std::error_code code;
    // The random number keeps runs at the same time out of each other's folder.
    scratch = fs::temp_directory_path(code) / ("junctionpics-" + std::to_string(std::random_device()()));
    const fs::path target = *scratch / "ConfigFiles" / "HiWayImages";
    fs::create_directories(target, code);
    fs::copy(given, target, fs::copy_options::overwrite_existing | fs::copy_options::recursive, code);
    if (code) return tool.Failure("cannot copy " + folder + " (" + code.message() + ")");
    base = *scratch;
  }
  const auto cleanup = [&] {
    std::error_code code;
    if (scratch) fs::remove_all(*scratch, code);
  };

  RouteResult route;
  route.kind = RouteResultKind::kFound;
  JunctionImageView view(platform::Utf8ToUtf16(base.string()), route, EngineInterfacePtr());
  SetViewAttributes(view);
  view.SetPictureKinds(first, second);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The bitmap's pixels are 0xRRGGBB, so red and blue change places: 0x7B5218 becomes 0x18527B.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height,
                               ((kViewBackground & 0xFF) << 16) | (kViewBackground & 0xFF00) |
                                   ((kViewBackground >> 16) & 0xFF));
  HBITMAP bitmap = platform::CreateBitmapFromPixels(width, height, pixels.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  const RECT local{0, 0, width, height};
  const bool loaded = view.LoadDescriptionPictures(local);
  // A failed load skips the painting but not the release of the GDI objects and the scratch
  // folder; the error is reported after that.
  if (loaded) {
    view.ProjectLayout(local.left, local.top, local.right, local.bottom);
    view.FinishComposition(local);
    view.Paint(dc);
  }
  // The bitmap has to leave the device context before it is deleted, as GDI does not delete a
  // selected bitmap.
  SelectObject(dc, previous);
  DeleteDC(dc);
  // Nothing is written to `out` when the load failed.
  const bool saved = loaded && platform::SavePng(bitmap, out);
  DeleteObject(bitmap);
  cleanup();
  if (!loaded) {
    return tool.Failure("cannot read picture " + std::to_string(first) +
                        (second >= 0 ? " or " + std::to_string(second) : std::string()) + " in " + folder);
  }
  if (!saved) return tool.Failure("cannot write " + out);
  return tools::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Tool tool("junctionpics", kUsage, tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments options;
  std::string error;
  if (!options.Split(args, {{"--out", true, "-o"}, {"--rect"}}, &error)) return tool.UsageError(error);
  const std::vector<std::string>& positional = options.Positional();
  if (positional.empty()) return tool.UsageError("a command is needed: write, check or draw");
  const std::string& command = positional[0];
  if (command == "write") {
    if (positional.size() != 1) return tool.UsageError("write takes no folder but --out DIR");
    // Has is tested first because Value is dereferenced right after it.
    if (!options.Has("--out") || options.Value("--out")->empty()) return tool.UsageError("write needs --out DIR");
    if (options.Has("--rect")) return tool.UsageError("--rect belongs to draw");
    if (!junctionpics::WriteJunctionPictures(*options.Value("--out"), error)) return tool.Failure(error);
    return tools::kExitSuccess;
  }
  if (command == "check") {
    if (positional.size() != 2) return tool.UsageError("check takes one folder");
    if (options.Has("--out") || options.Has("--rect")) return tool.UsageError("check takes no options");
    return Check(tool, positional[1]);
  }
  if (command == "draw") {
    if (positional.size() < 3 || positional.size() > 4) return tool.UsageError("draw takes DIR N [M]");
    // -1 stays when M is not given and tells Draw that there is no second picture.
    int first = 0, second = -1;
    if (!ParseInt(positional[2], first) || first < 0) return tool.UsageError("N is a picture number, not " + positional[2]);
    if (positional.size() == 4 && (!ParseInt(positional[3], second) || second < 0)) {
      return tool.UsageError("M is a picture number, not " + positional[3]);
    }
    RECT rect{0, 0, 240, 200};
    // Without --rect the default of 240 x 200 stands.
    if (const std::string* text = options.Value("--rect"); text != nullptr && !ParseRect(*text, rect)) {
      return tool.UsageError("--rect takes L,T,R,B with R > L and B > T, not " + *text);
    }
    if (!options.Has("--out") || options.Value("--out")->empty()) return tool.UsageError("draw needs -o OUT.png");
    return Draw(tool, positional[1], first, second, rect, *options.Value("--out"));
  }
  return tool.UsageError("unknown command " + command);
}
