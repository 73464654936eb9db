// A table of headers with what fxrack's WAV unit makes of each: the cases of its tests and the seeds of
// its fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wav/wavfile.h"
#include "wav_build.h"

// Pairs small WAV files, built in memory from chunks, with the outcome expected of the reader: a
// refusal with its reason, or a frame count with perhaps a notice. The format bodies come first
// and the table assembles whole files from them, broken on purpose where a refusal or notice is
// wanted. The bodies must stay above the table, because they are built at start-up in the order
// they are defined.
struct HeaderCase {
    // Becomes part of a GoogleTest name, so it has to be unique and hold just letters, digits and
    // underscores.
    const char* label;
    std::string file;
    // A value of none means that the file is read, perhaps with a notice.
    fxrack::Refusal refusal;
    // Empty matches whatever was said, so such a row does not prove that there was no notice.
    const char* text;  // part of the reason or of a notice
    uint64_t frames;   // when read
};

inline const std::string stereo16 = fmtBody(1, 2, 16);
// The first two bytes of a plain body give way to the extensible tag, and an extension of 2 + 4 +
// 2 + 14 = 22 bytes follows. The last string needs its length spelled out, since it contains zero
// bytes at which a plain literal would end.
inline const std::string extensible24 = le(0xfffe, 2) + fmtBody(1, 2, 24).substr(2) + le(22, 2) + le(24, 2) + le(3, 4) +
                                        le(1, 2) +
                                        std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);

// Frame counts follow from the bytes held: 16-bit stereo takes 4 per frame, so 400 bytes are 100
// frames, and 42 bytes are 10 with 2 left over. Where a size claims more than the file holds, the
// count comes from the file. The rf64 row takes its 80 bytes from the ds64 chunk, as its data size
// is just a marker.
inline const std::vector<HeaderCase> wavHeaderCases = {
    {"canonical", riff(chunk("fmt ", stereo16) + chunk("data", samples(400))), fxrack::Refusal::none, "", 100},
    {"extensible", riff(chunk("fmt ", extensible24) + chunk("data", samples(60))), fxrack::Refusal::none, "", 10},
    {"streamed_size_unset", riff(chunk("fmt ", stereo16) + chunk("data", samples(40), 0xffffffff)), fxrack::Refusal::none,
     "data size is unset", 10},
    {"size_past_the_end", riff(chunk("fmt ", stereo16) + chunk("data", samples(40), 4000)), fxrack::Refusal::none,
     "claims 4000 bytes but the file holds 40", 10},
    {"partial_frame", riff(chunk("fmt ", stereo16) + chunk("data", samples(42))), fxrack::Refusal::none,
     "partial frame of 2 bytes", 10},
    {"chunks_before_and_after",
     riff(chunk("LIST", std::string("INFOIART\x05\0\0\0name\0", 17)) + chunk("fmt ", stereo16) +
          chunk("data", samples(8)) + chunk("cue ", le(0, 4))),
     fxrack::Refusal::none, "", 2},
    {"rf64",
     "RF64" + le(0xffffffff, 4) + "WAVE" + chunk("ds64", le(0, 8) + le(80, 8) + le(20, 8) + le(0, 4)) +
         chunk("fmt ", stereo16) + chunk("data", samples(80), 0xffffffff),
     fxrack::Refusal::none, "", 20},
    {"text", "this is not audio at all", fxrack::Refusal::notWav, "not a WAV file", 0},
    {"big_endian", "RIFX" + le(4, 4) + "WAVE", fxrack::Refusal::unsupported, "big-endian", 0},
    {"rf64_without_ds64", "RF64" + le(0xffffffff, 4) + "WAVE" + chunk("fmt ", stereo16), fxrack::Refusal::malformed,
     "without its ds64", 0},
    {"data_first", riff(chunk("data", samples(8)) + chunk("fmt ", stereo16)), fxrack::Refusal::malformed,
     "before the format chunk", 0},
    {"no_data", riff(chunk("fmt ", stereo16)), fxrack::Refusal::malformed, "without a data chunk", 0},
    {"no_format", riff(chunk("LIST", "INFO")), fxrack::Refusal::malformed, "without a format chunk", 0},
    {"format_cut_short", riff(chunk("fmt ", stereo16).substr(0, 14)), fxrack::Refusal::malformed,
     "'fmt ' chunk runs past the end", 0},
    {"format_too_small", riff(chunk("fmt ", stereo16.substr(0, 14)) + chunk("data", samples(4))),
     fxrack::Refusal::malformed, "format chunk of 14 bytes", 0},
    {"wrong_block_align", riff(chunk("fmt ", fmtBody(1, 2, 16, 48000, 2)) + chunk("data", samples(8))),
     fxrack::Refusal::none, "says 6 bytes per frame; reading 4", 2},
    {"two_formats", riff(chunk("fmt ", stereo16) + chunk("fmt ", fmtBody(1, 1, 24)) + chunk("data", samples(24))),
     fxrack::Refusal::malformed, "two format chunks", 0},
    {"two_data", riff(chunk("fmt ", stereo16) + chunk("data", samples(8)) + chunk("data", samples(8))),
     fxrack::Refusal::malformed, "two data chunks", 0},
    {"no_channels", riff(chunk("fmt ", fmtBody(1, 0, 16)) + chunk("data", samples(8))), fxrack::Refusal::malformed,
     "inconsistent", 0},
    {"eight_bit", riff(chunk("fmt ", fmtBody(1, 2, 8)) + chunk("data", samples(8))), fxrack::Refusal::unsupported,
     "unsupported WAV encoding (format 1, 8 bits)", 0},
    {"adpcm", riff(chunk("fmt ", fmtBody(2, 2, 4)) + chunk("data", samples(8))), fxrack::Refusal::unsupported,
     "unsupported WAV encoding (format 2", 0},
    {"six_channels", riff(chunk("fmt ", fmtBody(1, 6, 16)) + chunk("data", samples(24))), fxrack::Refusal::unsupported,
     "6 channels", 0},
    {"empty", riff(chunk("fmt ", stereo16) + chunk("data", "")), fxrack::Refusal::unsupported, "holds no audio", 0},
};
