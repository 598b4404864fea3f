// The OLE picture object over the GIF decoder: sizes in HIMETRIC at the screen's dpi, the upright rendering of the
// flipped source rectangle, transparent pixels left alone, and damaged bytes refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/controls/ole_picture.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/objects.h"
#include "platform/host/headless_host.h"
#include "platform/user/paint.h"
#include "platform/user/window_host.h"

namespace {

// A GIF of four colours (index 3 transparent) whose LZW stream holds literals only: a clear code before every two
// pixels keeps the code width at three bits.
std::vector<uint8_t> TinyGif(int width, int height, const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  // GIF stores its 16-bit numbers with the low byte first.
  auto word = [&gif](int v) {
    gif.push_back(static_cast<uint8_t>(v & 0xFF));
    gif.push_back(static_cast<uint8_t>(v >> 8));
  };
  word(width);
  word(height);
  gif.insert(gif.end(), {0x91, 0, 0});
  gif.insert(gif.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});  // red, green, blue, (transparent)
  gif.insert(gif.end(), {0x21, 0xF9, 4, 1, 0, 0, 3, 0});
  gif.push_back(0x2C);
  word(0);
  word(0);
  word(width);
  word(height);
  gif.push_back(0);
  gif.push_back(2);  // minimum code size
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  // Packs three-bit codes from the lowest bit upwards. The codes 4, 0 and 1 give 4 + (0 << 3) + (1
  // << 6) = 68, which goes out as the first byte with one bit left over for the next.
  auto put = [&](uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  // With a minimum code size of 2, codes 0 to 3 are the colours themselves, 4 clears the table and
  // 5 ends the stream. Clearing before every second pixel stops the table from growing to four-bit
  // codes.
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) put(4);
    put(indices[i]);
  }
  put(5);
  // The last few bits rarely fill a byte: eight pixels take 13 codes or 39 bits, four whole bytes
  // and seven bits more.
  if (count > 0) data.push_back(static_cast<uint8_t>(bits & 0xFF));
  // The data is cut into blocks of at most 255 bytes, each led by its length; the zero length
  // after the loop closes the list.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    gif.push_back(static_cast<uint8_t>(n));
    gif.insert(gif.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  return gif;
}

// Copies the bytes into a global block and loads a picture from a stream over it. On success the
// caller owns the picture and must release it.
HRESULT LoadPicture(const std::vector<uint8_t>& bytes, IPicture** picture) {
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
  GlobalUnlock(global);
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last release, so it is not freed
  // here.
  EXPECT_EQ(CreateStreamOnHGlobal(global, TRUE, &stream), S_OK);
  void* result = nullptr;
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture, &result);
  stream->Release();
  *picture = static_cast<IPicture*>(result);
  return loaded;
}

// Puts a headless window host in place for the screen and drawing calls, and takes it away before
// the host member is destroyed.
class OlePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetWindowHost(&m_host); }
  void TearDown() override { platform::SetWindowHost(nullptr); }
  platform::HeadlessHost m_host;
};

TEST_F(OlePictureTest, SizesAreHimetricAtTheScreenDpiAndRenderIsUpright) {
  // Row 0: red, green, transparent, blue; row 1: blue, blue, red, red.
  IPicture* picture = nullptr;
  ASSERT_EQ(LoadPicture(TinyGif(4, 2, {0, 1, 3, 2, 2, 2, 0, 0}), &picture), S_OK);
  ASSERT_NE(picture, nullptr);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  ASSERT_EQ(picture->get_Width(&width), S_OK);
  ASSERT_EQ(picture->get_Height(&height), S_OK);
  // HIMETRIC counts 2540 units to the inch. At 96 dpi four pixels are 105.8, rounded to 106, and
  // 106 converts back to 4 pixels.
  EXPECT_EQ(width, MulDiv(4, 2540, dpi));
  EXPECT_EQ(height, MulDiv(2, 2540, dpi));
  EXPECT_EQ(MulDiv(width, dpi, 2540), 4);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(8, 4, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT all{0, 0, 8, 4};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  // Grey is not among the picture's colours, so a pixel that is still grey was certainly not
  // drawn.
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  // HIMETRIC y runs upwards, so the source starts at the full height and extends by a negative one
  // to come out upright. The 4 x 2 target at (1, 1) leaves a border to show that nothing is drawn
  // outside it.
  ASSERT_EQ(picture->Render(dc, 1, 1, 4, 2, 0, height, width, -height, nullptr), S_OK);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(128, 128, 128));  // transparent
  EXPECT_EQ(GetPixel(dc, 4, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 4, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  picture->Release();
}

TEST_F(OlePictureTest, DamagedOrEmptyBytesGiveNoPicture) {
  std::vector<uint8_t> gif = TinyGif(4, 2, {0, 1, 3, 2, 2, 2, 0, 0});
  // The first cut ends inside the colour table, which covers bytes 13 to 24; the second keeps only
  // the signature. The other two are not complete GIF signatures.
  const std::vector<std::vector<uint8_t>> damaged = {
      {gif.begin(), gif.begin() + 20}, {gif.begin(), gif.begin() + 6}, {'G', 'I', 'F'}, {1, 2, 3, 4}};
  for (const std::vector<uint8_t>& bytes : damaged) {
    IPicture* picture = reinterpret_cast<IPicture*>(1);
    EXPECT_TRUE(FAILED(LoadPicture(bytes, &picture))) << bytes.size();
    EXPECT_EQ(picture, nullptr);
  }
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // Starts as a non-null value, so the null check shows that a failing call clears the result.
  void* picture = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FAILED(OleLoadPicture(stream, 0, FALSE, IID_IPicture, &picture)));
  EXPECT_EQ(picture, nullptr);
  // An interface that a picture does not offer is refused with its own code, before the empty
  // stream matters.
  EXPECT_EQ(OleLoadPicture(stream, 0, FALSE, IID_IStream, &picture), E_NOINTERFACE);
  stream->Release();
}

TEST(GlobalStream, ReadsSeeksAndWritesWithinItsBlock) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG done = 0;
  ASSERT_EQ(stream->Write("abcdef", 6, &done), S_OK);
  EXPECT_EQ(done, 6u);
  ULONGLONG position = 99;
  // Four back from the end of six bytes is position 2, where the read below starts.
  ASSERT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position, 2u);
  // Zeroed, so that the four bytes read end up as a terminated string.
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 8, &done), S_FALSE);  // fewer than asked: the end
  EXPECT_EQ(done, 4u);
  EXPECT_STREQ(buffer, "cdef");
  // A position before the start of the block is refused and not clamped to zero.
  EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), E_INVALIDARG);
  stream->Release();
}

}  // namespace
