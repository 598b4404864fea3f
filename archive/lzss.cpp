// LZSS coder: longest-match search over one binary tree of ring positions per first byte.

#include "archive/lzss.h"

#include <cstring>
#include <memory>
#include <new>

namespace vxa {

namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kNone = N;  // "no node": one past the last ring position

// The encoder's state: ring with its mirrored tail, and the search trees. Fixed tables, nothing allocated per block.
struct Encoder {
  uint8_t ring[N + F - 1];
  int left[N + 1];
  int right[N + 257];  // right[N + 1 + byte] are the 256 tree roots
  int parent[N + 1];
  int match_position = 0;
  int match_length = 0;

  void Init() {
    for (int i = N + 1; i <= N + 256; ++i) right[i] = kNone;
    for (int i = 0; i < N; ++i) parent[i] = kNone;
  }

  // Inserts the string at position r into its tree and records the longest match found on the way; a string
  // equal over all F bytes replaces the older node.
  void Insert(int r) {
    int cmp = 1;
    const uint8_t* key = &ring[r];
    int p = N + 1 + key[0];
    right[r] = left[r] = kNone;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (right[p] != kNone) {
          p = right[p];
        } else {
          right[p] = r;
          parent[r] = p;
          return;
        }
      } else {
        if (left[p] != kNone) {
          p = left[p];
        } else {
          left[p] = r;
          parent[r] = p;
          return;
        }
      }
      int i = 1;
      for (; i < F; ++i) {
        cmp = key[i] - ring[p + i];
        if (cmp != 0) break;
      }
      if (i > match_length) {
        match_position = p;
        match_length = i;
        if (i >= F) break;
      }
    }
    // Full-length match: r takes p's place.
    parent[r] = parent[p];
    left[r] = left[p];
    right[r] = right[p];
    parent[left[p]] = r;
    parent[right[p]] = r;
    if (right[parent[p]] == p) {
      right[parent[p]] = r;
    } else {
      left[parent[p]] = r;
    }
    parent[p] = kNone;
  }

  void Delete(int p) {
    if (parent[p] == kNone) return;
    int q;
    if (right[p] == kNone) {
      q = left[p];
    } else if (left[p] == kNone) {
      q = right[p];
    } else {
      // Two children: the rightmost node of the left subtree replaces p.
      q = left[p];
      if (right[q] != kNone) {
        do {
          q = right[q];
        } while (right[q] != kNone);
        right[parent[q]] = left[q];
        parent[left[q]] = parent[q];
        left[q] = left[p];
        parent[left[p]] = q;
      }
      right[q] = right[p];
      parent[right[p]] = q;
    }
    parent[q] = parent[p];
    if (right[parent[p]] == p) {
      right[parent[p]] = q;
    } else {
      left[parent[p]] = q;
    }
    parent[p] = kNone;
  }
};

}  // namespace

long LzssEncode(const uint8_t* input, size_t length, uint8_t* output, size_t capacity) {
  if (length == 0) return 0;
  // About 50 KB of tables: kept off the stack, one coder per thread, made by the thread's first encoding. Held
  // in the thread's storage itself, the tables would be cleared at every thread's and program's start, by the
  // many programs that link the archive library in and only read.
  thread_local std::unique_ptr<Encoder> coder;
  if (coder == nullptr) coder.reset(new (std::nothrow) Encoder);
  if (coder == nullptr) return -1;
  Encoder& e = *coder;
  e.Init();

  size_t in_pos = 0;
  size_t out_pos = 0;
  uint8_t group[17];  // flag byte and up to eight items of at most two bytes
  group[0] = 0;
  int group_length = 1;
  uint8_t mask = 1;

  int s = 0;
  int r = N - F;
  std::memset(e.ring, 0, static_cast<size_t>(r));
  // The mirror of the ring's first bytes starts as zeros like them.
  std::memset(e.ring + N, 0, F - 1);
  int len = 0;
  for (; len < F && in_pos < length; ++len) e.ring[r + len] = input[in_pos++];
  for (int i = 1; i <= F; ++i) e.Insert(r - i);
  e.Insert(r);

  do {
    if (e.match_length > len) e.match_length = len;
    if (e.match_length <= kLzssThreshold) {
      e.match_length = 1;
      group[0] |= mask;
      group[group_length++] = e.ring[r];
    } else {
      group[group_length++] = static_cast<uint8_t>(e.match_position);
      group[group_length++] =
          static_cast<uint8_t>(((e.match_position >> 4) & 0xF0) | (e.match_length - (kLzssThreshold + 1)));
    }
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) {
      if (out_pos + static_cast<size_t>(group_length) > capacity) return -1;
      std::memcpy(output + out_pos, group, static_cast<size_t>(group_length));
      out_pos += static_cast<size_t>(group_length);
      group[0] = 0;
      group_length = 1;
      mask = 1;
    }
    const int last_match_length = e.match_length;
    int i = 0;
    for (; i < last_match_length && in_pos < length; ++i) {
      const uint8_t c = input[in_pos++];
      e.Delete(s);
      e.ring[s] = c;
      if (s < F - 1) e.ring[s + N] = c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      e.Insert(r);
    }
    while (i++ < last_match_length) {
      e.Delete(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) e.Insert(r);
    }
  } while (len > 0);

  if (group_length > 1) {
    if (out_pos + static_cast<size_t>(group_length) > capacity) return -1;
    std::memcpy(output + out_pos, group, static_cast<size_t>(group_length));
    out_pos += static_cast<size_t>(group_length);
  }
  return static_cast<long>(out_pos);
}

namespace {

// Copies a match whose source lies wholly in the output written so far, `distance` bytes back. Bytes past `length`
// up to `slack` may be written too (the next items overwrite them).
inline void CopyMatch(uint8_t* out, size_t distance, size_t length, size_t slack) {
  const uint8_t* from = out - distance;
  if (distance >= 16 && slack >= 16) {
    std::memcpy(out, from, 16);
    if (length > 16) std::memcpy(out + 16, from + 16, length - 16);
  } else if (distance >= length) {
    std::memcpy(out, from, length);
  } else if (distance == 1) {
    std::memset(out, *from, length);
  } else {
    // Overlapping: the match repeats bytes it writes itself.
    for (size_t k = 0; k < length; ++k) out[k] = from[k];
  }
}

}  // namespace

// The ring is never kept: a ring position is a fixed distance back from the byte being written, so a match copies
// from the output itself. Positions not written yet hold the cleared ring's zeros (the last F of them were never
// cleared in the classic decoder; they read as zeros here).
long LzssDecode(const uint8_t* input, size_t length, uint8_t* output, size_t capacity) {
  size_t in_pos = 0;
  size_t out_pos = 0;
  // Reads the match at ring position `position` of `match_length` bytes; the ring write position follows out_pos.
  const auto match = [&](int position, size_t match_length) {
    const size_t r = static_cast<size_t>(N - F) + out_pos;
    const size_t distance = ((r - static_cast<size_t>(position) - 1) & (N - 1)) + 1;
    if (distance <= out_pos) {
      CopyMatch(output + out_pos, distance, match_length, capacity - out_pos);
    } else {
      // Reaches back before the first byte: the cleared ring.
      for (size_t k = 0; k < match_length; ++k) {
        output[out_pos + k] = out_pos + k >= distance ? output[out_pos + k - distance] : 0;
      }
    }
    out_pos += match_length;
  };
  // A flag byte and its eight items take at most 17 input bytes and write at most 8 x F output bytes.
  constexpr size_t kGroupInput = 17;
  constexpr size_t kGroupOutput = 8 * F;
  while (in_pos < length) {
    unsigned flags = input[in_pos++];
    if (length - in_pos >= kGroupInput - 1 && capacity - out_pos >= kGroupOutput) {
      for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
        if (flags & 1) {
          output[out_pos++] = input[in_pos++];
        } else {
          const int b0 = input[in_pos];
          const int b1 = input[in_pos + 1];
          in_pos += 2;
          match(b0 | ((b1 & 0xF0) << 4), static_cast<size_t>((b1 & 0x0F) + kLzssThreshold + 1));
        }
      }
      continue;
    }
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (in_pos >= length) return static_cast<long>(out_pos);
        if (out_pos >= capacity) return -1;
        output[out_pos++] = input[in_pos++];
      } else {
        if (in_pos + 2 > length) return static_cast<long>(out_pos);
        const int b0 = input[in_pos];
        const int b1 = input[in_pos + 1];
        in_pos += 2;
        const size_t match_length = static_cast<size_t>((b1 & 0x0F) + kLzssThreshold + 1);
        if (out_pos + match_length > capacity) return -1;
        match(b0 | ((b1 & 0xF0) << 4), match_length);
      }
    }
  }
  return static_cast<long>(out_pos);
}

}  // namespace vxa
