#pragma once
// Where the bytes of an encoded pack lie in the encoder's circular stream
// buffer: one piece, or two when the pack runs past the buffer's end and
// continues at its start.
#include <imp/imp_encoder.h>

#include <cstdint>

struct ingenic_pack_piece {
  const uint8_t *data;
  uint32_t len;
};

// The pieces of pack i of the stream: 1 or 2, or 0 when the pack does not lie
// inside the stream buffer.
int ingenic_pack_pieces(const IMPEncoderStream &stream, uint32_t i, ingenic_pack_piece out[2]);
