// The bitmap writer of bmp_writer.h.
#include "bmp_writer/bmp_writer.h"

#include <stdexcept>
#include <string>

namespace tavrik::bmp_writer {

// Builds the 14-byte file header with its size and offset fields zeroed, then the info header for
// the chosen kind, the palette and the gap. Once the final lengths are known, it patches in the
// pixel-data offset and the file size.
Bytes AssembleBmp(const BmpOptions& o, int width, int height,
                  const std::vector<std::uint32_t>& palette, const Bytes& pixel_data) {
  const int header_size = HeaderBytes(o.header);
  const bool core = o.header == BmpHeader::kCore;
  std::uint32_t masks[4];
  EffectiveMasks(o, masks);

  Bytes f = {'B', 'M'};
  AppendU32(f, 0);  // file size, patched below
  AppendU32(f, 0);  // reserved
  AppendU32(f, 0);  // pixel data offset, patched below
  AppendU32(f, static_cast<std::uint32_t>(header_size));
  // The core header holds width and height as unsigned 16-bit fields, so it has no negative height
  // and the rows keep bottom-up order even when top_down is set.
  if (core) {
    AppendU16(f, static_cast<std::uint32_t>(width));
    AppendU16(f, static_cast<std::uint32_t>(height));
    AppendU16(f, 1);
    AppendU16(f, static_cast<std::uint32_t>(o.bpp));
  } else {
    AppendU32(f, static_cast<std::uint32_t>(width));
    // A negative height marks top-down rows in every non-core header.
    AppendU32(f, static_cast<std::uint32_t>(o.top_down ? -height : height));
    AppendU16(f, 1);
    AppendU16(f, static_cast<std::uint32_t>(o.bpp));
    // The 16-byte OS/2 header ends after the bit count, so the compression through
    // important-colour fields are written only for headers of 40 bytes or more.
    if (header_size >= 40) {
      AppendU32(f, o.compression);
      AppendU32(f, static_cast<std::uint32_t>(pixel_data.size()));
      AppendU32(f, 2835);  // 72 dpi
      AppendU32(f, 2835);
      AppendU32(f, o.write_colours_used ? static_cast<std::uint32_t>(palette.size()) : 0);
      AppendU32(f, 0);
    }
    // V2 (52) adds the three colour masks and V3 (56) adds alpha. The 64-byte OS/2 header has
    // none. Masks are written as zero unless the compression is a bitfields kind.
    if (header_size >= 52 && header_size != 64) {
      for (int i = 0; i < 3; ++i) AppendU32(f, UsesBitfields(o) ? masks[i] : 0);
    }
    if (header_size >= 56 && header_size != 64) AppendU32(f, UsesBitfields(o) ? masks[3] : 0);
    if (header_size >= 108) AppendU32(f, 0x73524742);  // 'sRGB'
    // In the V5 header, the V4 fields after the colour-space type stay zero, and the rendering
    // intent lands at header offset 108, file offset 122.
    if (header_size == 124) {
      f.resize(14 + 108, 0);
      AppendU32(f, 4);  // rendering intent: pictures
    }
    // Zero-fills whatever header bytes remain, such as the 64-byte OS/2 header's fields past the
    // 40-byte part.
    f.resize(14 + static_cast<std::size_t>(header_size), 0);
    // A 40-byte header carries its masks right after itself, at kRedMaskAt. There are three masks,
    // or four for alpha bitfields.
    if (header_size == 40 && UsesBitfields(o)) {
      for (int i = 0; i < (o.compression == kBiAlphaBitfields ? 4 : 3); ++i) {
        AppendU32(f, masks[i]);
      }
    }
  }
  // The core header has no colour count: its palette always has 2^bpp three-byte entries.
  const std::size_t entries = core && o.bpp <= 8 ? std::size_t{1} << o.bpp : palette.size();
  // Entries are written as blue, green, red. Non-core entries get a fourth zero byte. Core entries
  // missing from the palette are written as black.
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    f.push_back(static_cast<std::uint8_t>(c));
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c >> 16));
    if (!core) f.push_back(0);
  }
  f.resize(f.size() + o.gap, 0);
  // The offset counts everything before the pixels, gap included.
  PutU32(f, kOffBitsAt, static_cast<std::uint32_t>(f.size()));
  f.insert(f.end(), pixel_data.begin(), pixel_data.end());
  PutU32(f, 2, static_cast<std::uint32_t>(f.size()));
  return f;
}

// Writes encoded runs as (count, value) pairs; for RLE4 the value byte holds two nibbles, so
// indices must fit in 4 bits. Absolute runs start with 0 and a count of at least 3, because counts
// 0 to 2 after a 0 are escapes. For example, row {5,5,5,7,8} in RLE8 gives 3,5 then 1,7 then 1,8.
Bytes EncodeRle(const std::vector<std::vector<std::uint8_t>>& rows, bool rle4) {
  Bytes out;
  auto pair = [&](std::size_t n, std::uint8_t a, std::uint8_t b) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(rle4 ? static_cast<std::uint8_t>((a << 4) | b) : a);
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::uint8_t>& row = rows[r];
    const std::size_t w = row.size();
    auto same_run = [&](std::size_t i) {
      std::size_t n = 1;
      while (i + n < w && n < 255 && row[i + n] == row[i]) ++n;
      return n;
    };
    auto alternating_run = [&](std::size_t i) {
      std::size_t n = 1;
      while (i + n < w && n < 255 && row[i + n] == row[i + (n & 1)]) ++n;
      return n;
    };
    auto starts_run = [&](std::size_t i) {
      return same_run(i) >= 2 || (rle4 && alternating_run(i) >= 4);
    };
    std::size_t i = 0;
    while (i < w) {
      if (same_run(i) >= 2) {
        const std::size_t n = same_run(i);
        pair(n, row[i], row[i]);
        i += n;
      } else if (rle4 && alternating_run(i) >= 4) {
        const std::size_t n = alternating_run(i);
        pair(n, row[i], row[i + 1]);
        i += n;
      } else {
        std::size_t j = i;
        while (j < w && j - i < 255 && !starts_run(j)) ++j;
        const std::size_t n = j - i;
        if (n >= 3) {
          out.push_back(0);
          out.push_back(static_cast<std::uint8_t>(n));
          const std::size_t start = out.size();
          for (std::size_t k = 0; k < n; ++k) {
            if (!rle4) {
              out.push_back(row[i + k]);
            } else if (k % 2 == 0) {
              out.push_back(static_cast<std::uint8_t>(row[i + k] << 4));
            } else {
              out.back() |= row[i + k];
            }
          }
          // Absolute data is padded to an even length. For example, 5 RLE4 pixels take 3 bytes
          // plus one pad byte.
          if ((out.size() - start) % 2) out.push_back(0);
        } else {
          for (std::size_t k = 0; k < n; ++k) pair(1, row[i + k], 0);
        }
        i = j;
      }
    }
    out.push_back(0);
    // Each row ends with 0,0 (end of line), except the last, which ends with 0,1 (end of bitmap).
    out.push_back(r + 1 < rows.size() ? 0 : 1);
  }
  return out;
}

// For indexed depths, builds the palette by linear search in order of first appearance and throws
// if it exceeds 2^bpp. RLE returns early; otherwise it packs padded rows.
Bytes WriteBmp(int width, int height, const std::vector<std::uint32_t>& pixels,
               const BmpOptions& o) {
  const int w = width;
  const int h = height;
  std::vector<std::uint32_t> palette;
  std::vector<std::vector<std::uint8_t>> index_rows;  // file order: bottom row first
  Bytes data;
  auto picture_row = [&](int file_row) {
    // RLE rows are always built bottom row first, whatever top_down says.
    const bool from_top = o.top_down && o.compression != kBiRle8 && o.compression != kBiRle4;
    return from_top ? file_row : h - 1 - file_row;
  };
  if (o.bpp <= 8) {
    for (int r = 0; r < h; ++r) {
      std::vector<std::uint8_t> row;
      for (int x = 0; x < w; ++x) {
        const std::uint32_t c = pixels[static_cast<std::size_t>(picture_row(r) * w + x)];
        std::size_t k = 0;
        while (k < palette.size() && palette[k] != c) ++k;
        if (k == palette.size()) palette.push_back(c);
        row.push_back(static_cast<std::uint8_t>(k));
      }
      index_rows.push_back(row);
    }
    if (palette.size() > (std::size_t{1} << o.bpp)) {
      throw std::invalid_argument("too many colours for " + std::to_string(o.bpp) + " bpp");
    }
  }
  if (o.compression == kBiRle8 || o.compression == kBiRle4) {
    data = EncodeRle(index_rows, o.compression == kBiRle4);
    return AssembleBmp(o, w, h, palette, data);
  }

  std::uint32_t masks[4];
  EffectiveMasks(o, masks);
  const std::uint32_t depth_bits = o.bpp == 32 ? 0xFFFFFFFFu : (1u << o.bpp) - 1;
  // With the default 5-5-5 masks the spare bit is 0x8000, and with the 32-bit defaults it is
  // 0xFF000000.
  const std::uint32_t spare = depth_bits & ~(masks[0] | masks[1] | masks[2]);
  // Rows are rounded up to 4 bytes. For example, 3 pixels at 4 bpp is 12 bits, so (12+31)/32*4 = 4
  // bytes.
  const std::size_t row_bytes = (static_cast<std::size_t>(w) * o.bpp + 31) / 32 * 4;
  for (int r = 0; r < h; ++r) {
    Bytes row(row_bytes, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = pixels[static_cast<std::size_t>(picture_row(r) * w + x)];
      if (o.bpp <= 8) {
        const std::uint8_t k = index_rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)];
        // Indices fill each byte from its high bits. At 4 bpp, x=1 starts at bit 4 and shifts by
        // 8-4-4=0, into the low nibble.
        const int bit = x * o.bpp;
        row[static_cast<std::size_t>(bit / 8)] |=
            static_cast<std::uint8_t>(k << (8 - o.bpp - bit % 8));
      } else if (o.bpp == 24) {
        for (int i = 0; i < 3; ++i)
          row[static_cast<std::size_t>(3 * x + i)] = (c >> (8 * i)) & 0xFF;
      } else {
        const std::uint32_t v = PackChannel((c >> 16) & 0xFF, masks[0]) |
                                PackChannel((c >> 8) & 0xFF, masks[1]) |
                                PackChannel(c & 0xFF, masks[2]) | spare;
        // The packed value is stored little-endian, in bpp/8 bytes.
        for (int i = 0; i < o.bpp / 8; ++i) {
          row[static_cast<std::size_t>(x * o.bpp / 8 + i)] =
              static_cast<std::uint8_t>(v >> (8 * i));
        }
      }
    }
    data.insert(data.end(), row.begin(), row.end());
  }
  return AssembleBmp(o, w, h, palette, data);
}

}  // namespace tavrik::bmp_writer
