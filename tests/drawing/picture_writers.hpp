#pragma once
// Small writers for the painter's tests: drawing jobs, and PNG, animated PNG and animated WebP
// pictures made in the test (hostile ones are never checked in).
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "painter/picture_job.hpp"

namespace vellora::testing {

struct JobEntry {
  std::string name;
  painter::PictureKind kind;
  std::string bytes;
  std::vector<painter::DrawSize> sizes;
};

inline void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}
inline void put_be32(std::string& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xff));
}

inline std::string write_job(const std::vector<JobEntry>& pictures) {
  std::string out(painter::kJobMagic);
  put_le(out, pictures.size(), 4);
  for (const auto& p : pictures) {
    put_le(out, p.name.size(), 2);
    out += p.name;
    put_le(out, std::uint8_t(p.kind), 1);
    put_le(out, p.bytes.size(), 4);
    out += p.bytes;
    put_le(out, p.sizes.size(), 2);
    for (const auto& s : p.sizes) {
      put_le(out, s.width, 2);
      put_le(out, s.height, 2);
    }
  }
  return out;
}

using Rgba = std::array<std::uint8_t, 4>;

inline std::string deflated(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(size);
  return out;
}

inline std::string png_chunk(const char* type, const std::string& data) {
  std::string out;
  put_be32(out, std::uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_be32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return out;
}

// Rows of `width` pixels, each row's filter byte 0: one colour per row from `colour(x, y)`.
template <class Colour>
std::string raw_rows(std::uint32_t width, std::uint32_t height, Colour colour) {
  std::string raw;
  raw.reserve(std::size_t(height) * (1 + width * 4));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba c = colour(x, y);
      raw.append(reinterpret_cast<const char*>(c.data()), 4);
    }
  }
  return raw;
}

inline std::string ihdr(std::uint32_t width, std::uint32_t height) {
  std::string data;
  put_be32(data, width);
  put_be32(data, height);
  data += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
  return data;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

template <class Colour>
std::string png(std::uint32_t width, std::uint32_t height, Colour colour) {
  return kPngSignature + png_chunk("IHDR", ihdr(width, height)) + png_chunk("IDAT", deflated(raw_rows(width, height, colour))) +
         png_chunk("IEND", "");
}

// An animated PNG of `side` square: its default image (also frame 0) all `first`, then `frames` more
// frames, each a `later` square of `later_side` at the top left.
inline std::string animated_png(std::uint32_t side, Rgba first, std::uint32_t frames, std::uint32_t later_side, Rgba later) {
  auto frame_control = [](std::uint32_t sequence, std::uint32_t w, std::uint32_t h) {
    std::string data;
    put_be32(data, sequence);
    put_be32(data, w);
    put_be32(data, h);
    put_be32(data, 0);  // x
    put_be32(data, 0);  // y
    data += std::string("\x00\x01\x00\x64\x00\x00", 6);  // delay 1/100 s, no disposal, source blend
    return data;
  };
  std::string control;
  put_be32(control, frames + 1);
  put_be32(control, 0);  // plays for ever
  std::string out = kPngSignature + png_chunk("IHDR", ihdr(side, side)) + png_chunk("acTL", control);
  std::uint32_t sequence = 0;
  out += png_chunk("fcTL", frame_control(sequence++, side, side));
  out += png_chunk("IDAT", deflated(raw_rows(side, side, [&](auto, auto) { return first; })));
  const std::string pixel = deflated(raw_rows(later_side, later_side, [&](auto, auto) { return later; }));
  for (std::uint32_t i = 0; i < frames; ++i) {
    out += png_chunk("fcTL", frame_control(sequence++, later_side, later_side));
    std::string data;
    put_be32(data, sequence++);
    out += png_chunk("fdAT", data + pixel);
  }
  return out + png_chunk("IEND", "");
}

inline std::string lossless_webp(int width, int height, Rgba colour) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(colour.begin(), colour.end(), pixels.begin() + std::ptrdiff_t(i));
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &encoded);
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

// An animated WebP on a canvas of `side`: frame 1 a `first` square of `first_side` at the top left,
// then `frames` frames, each a `later` square of `later_side` there.
inline std::string animated_webp(int side, int first_side, Rgba first, int frames, int later_side, Rgba later) {
  WebPMux* mux = WebPMuxNew();
  const std::string a = lossless_webp(first_side, first_side, first), b = lossless_webp(later_side, later_side, later);
  auto push = [&](const std::string& bits) {
    WebPMuxFrameInfo frame{};
    frame.bitstream = {reinterpret_cast<const std::uint8_t*>(bits.data()), bits.size()};
    frame.id = WEBP_CHUNK_ANMF;
    frame.duration = 10;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    WebPMuxPushFrame(mux, &frame, 0);
  };
  push(a);
  for (int i = 0; i < frames; ++i) push(b);
  WebPMuxSetCanvasSize(mux, side, side);
  WebPMuxAnimParams params{0, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPData assembled{};
  if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) throw std::runtime_error("could not assemble the WebP");
  std::string out(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

}  // namespace vellora::testing
