/*
 * Builds, in memory, a libjpeg-turbo JPEG of a BGRX picture whose quantisation tables are taken
 * from TOrsekPegCoder at the given quality. The picture holds w × h pixels of 4 bytes.
 */
#pragma once
// A 4:2:0 JPEG of a 32-bit picture quantised with our codec's steps at a quality: what libjpeg-turbo
// decodes as the baseline of our frame decoding.
#include "engine/OrsekPeg.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

inline std::vector<uint8_t> JpegWithOurSteps(const std::vector<uint8_t> &bgrx, int w, int h, int quality) {
    TOrsekPegCoder coder(w, h, quality);
    int16_t m[64];
    coder.GetMultipliers(m);
    unsigned steps[64];
    for (int k = 0; k < 64; ++k)
        steps[k] = static_cast<unsigned>(m[k]) / 8;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    // A scale of 100 percent leaves the steps as given, and TRUE limits each to 255. Tables 0 and
    // 1 get the same steps.
    jpeg_add_quant_table(&c, 0, steps, 100, TRUE);
    jpeg_add_quant_table(&c, 1, steps, 100, TRUE);
    c.optimize_coding = TRUE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Each row is w × 4 bytes into bgrx; the const_cast is only there because libjpeg's row
        // type is not const.
        JSAMPROW r = const_cast<uint8_t *>(bgrx.data()) + static_cast<std::size_t>(c.next_scanline) * w * 4;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    // The buffer comes from jpeg_mem_dest and is freed here, once its bytes are copied into out.
    std::free(mem);
    return out;
}
