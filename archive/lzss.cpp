// LZSS coder: longest-match search over one binary tree of ring positions per first byte.

#include "archive/lzss.h"

#include <cstring>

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
  // About 50 KB of tables: kept off the stack, one coder per thread.
  thread_local Encoder coder;
  Encoder& e = coder;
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

long LzssDecode(const uint8_t* input, size_t length, uint8_t* output, size_t capacity) {
  uint8_t ring[N];
  std::memset(ring, 0, N - F);
  int r = N - F;
  size_t in_pos = 0;
  size_t out_pos = 0;
  unsigned flags = 0;  // bit 8 upwards counts the flag bits left
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in_pos >= length) break;
      flags = input[in_pos++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in_pos >= length) break;
      if (out_pos >= capacity) return -1;
      const uint8_t c = input[in_pos++];
      output[out_pos++] = c;
      ring[r] = c;
      r = (r + 1) & (N - 1);
    } else {
      if (in_pos + 2 > length) break;
      const int b0 = input[in_pos++];
      const int b1 = input[in_pos++];
      const int position = b0 | ((b1 & 0xF0) << 4);
      const int match_length = (b1 & 0x0F) + kLzssThreshold + 1;
      if (out_pos + static_cast<size_t>(match_length) > capacity) return -1;
      for (int k = 0; k < match_length; ++k) {
        const uint8_t c = ring[(position + k) & (N - 1)];
        output[out_pos++] = c;
        ring[r] = c;
        r = (r + 1) & (N - 1);
      }
    }
  }
  return static_cast<long>(out_pos);
}

}  // namespace vxa
