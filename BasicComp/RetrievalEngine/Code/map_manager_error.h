// The map file layer's error box: a formatted message in a box captioned "MapManager Error". The archive file
// backend reports its seek errors through it. The box goes through the layer's message sink, which never blocks
// a worker thread or a headless run.
#pragma once

// Formats the message (printf rules) and shows it with an OK button. A message longer than 499 characters is cut
// to that length.
[[gnu::format(printf, 1, 2)]] void ShowMapManagerError(const char* format, ...);
