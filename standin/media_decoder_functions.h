// The media library's functions the audio file parser and queue call,
// reached through a table filled when the first such file is opened.
// Only standin/audio_queue.cpp includes this.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "standin/shared_library.h"

#define STANDIN_MEDIA_DECODER_FUNCTIONS(X) \
  X(av_channel_layout_compare)             \
  X(av_channel_layout_copy)                \
  X(av_channel_layout_default)             \
  X(av_channel_layout_uninit)              \
  X(av_find_best_stream)                   \
  X(av_frame_alloc)                        \
  X(av_frame_free)                         \
  X(av_frame_unref)                        \
  X(av_free)                               \
  X(av_freep)                              \
  X(av_get_packed_sample_fmt)              \
  X(av_log_set_level)                      \
  X(av_malloc)                             \
  X(av_mallocz)                            \
  X(av_packet_alloc)                       \
  X(av_packet_free)                        \
  X(av_packet_get_side_data)               \
  X(av_packet_unref)                       \
  X(av_read_frame)                         \
  X(av_rescale_q)                          \
  X(av_sample_fmt_is_planar)               \
  X(avcodec_alloc_context3)                \
  X(avcodec_find_decoder)                  \
  X(avcodec_flush_buffers)                 \
  X(avcodec_free_context)                  \
  X(avcodec_open2)                         \
  X(avcodec_receive_frame)                 \
  X(avcodec_send_packet)                   \
  X(avformat_alloc_context)                \
  X(avformat_close_input)                  \
  X(avformat_find_stream_info)             \
  X(avformat_open_input)                   \
  X(avio_alloc_context)                    \
  X(avio_context_free)                     \
  X(swr_alloc_set_opts2)                   \
  X(swr_convert)                           \
  X(swr_free)                              \
  X(swr_get_out_samples)                   \
  X(swr_init)

namespace standin {

struct MediaDecoderFunctions {
  STANDIN_MEDIA_DECODER_FUNCTIONS(STANDIN_TABLE_FIELD)
};

// The table, or null when the libraries (of the major versions built
// against) or one of their functions are missing; the parser then takes no
// file and the queue finds no codec.
const MediaDecoderFunctions* mediaDecoderFunctions();

}  // namespace standin
