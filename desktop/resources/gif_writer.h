// GIF89a writing for the generated pictures of the desktop programs: one frame of at most 256 colours, LZW
// compressed, optionally with one transparent colour.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace desktop_resources {

// `pixels` are top-down 0x00RRGGBB. Empty when the picture is empty, larger than 65535 pixels a side, or has more
// than 256 colours (255 with a transparent colour that does not occur in it).
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint32_t>& pixels,
                               std::optional<uint32_t> transparent = std::nullopt);

}  // namespace desktop_resources
