#include "platform/gfx/jpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// After <cstddef> and <cstdio>: it needs size_t and FILE declared.
#include <jpeglib.h>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture_rows.h"
#include "platform/rtl/error.h"

namespace plat::gfx {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back to the encoder with the message.
struct JpegFailure {
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* failure = static_cast<JpegFailure*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, failure->message);
  std::longjmp(failure->jump, 1);
}

// Warnings (corrupt input) cannot happen while compressing from memory.
extern "C" void JpegOutputMessage(j_common_ptr) {}

// Compresses the picture into a buffer libjpeg allocates (freed by the
// caller, also after a failure). No object with a destructor lives in the
// frames the jump leaves.
bool Compress(const Bitmap& bitmap, int quality, std::uint8_t* row, unsigned char** buffer,
              unsigned long* size, JpegFailure& failure) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = JpegErrorExit;
  errors.output_message = JpegOutputMessage;
  cinfo.client_data = &failure;
  if (setjmp(failure.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[1] = {row};
  for (int y = 0; y < bitmap.Height(); ++y) {
    detail::RowOnWhite(bitmap, y, detail::ByteOrder::RGB, row);
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJPEG(const Bitmap& bitmap, int quality) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    throw plat::Error("A JPEG picture needs at least one pixel");
  quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bitmap.Width()) * 3);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegFailure failure;
  const bool ok = Compress(bitmap, quality, row.data(), &buffer, &size, failure);
  const std::unique_ptr<unsigned char, void (*)(void*)> owned(buffer, std::free);
  if (!ok) throw plat::Error(std::string("Could not encode a JPEG picture: ") + failure.message);
  return std::vector<std::uint8_t>(buffer, buffer + size);
}

}  // namespace plat::gfx
