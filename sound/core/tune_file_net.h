// The File kind for stream addresses ("http://", its secure and "mms" forms): one HTTP/1.1 GET per
// connection, redirects followed, stream-server headers and in-stream titles turned into tags, the
// audio bytes delivered forward only. Secure and "mms" addresses are refused rather than spoken as
// plain HTTP.
#pragma once

#include <cstdint>

#include "sound/core/tune_file.h"
#include "sound/core/tune_net_url.h"

namespace TUNE {

class TagList;

class NetFile : public File {
 public:
  static constexpr uint32_t kMetadataBufferSize = 4081;
  static constexpr int kMaxRedirects = 16;
  static constexpr uint32_t kStatusLineSize = 8192;
  static constexpr uint32_t kChunkLineSize = 256;
  static constexpr int kMaxHeaderLines = 256;
  static constexpr uint32_t kMaxReadBytes = 4096;
  static constexpr uint32_t kSeekScratchSize = 16384;

  enum MetadataKind : int { kMetadataNone = 0, kMetadataInOgg = 3, kMetadataBlocks = 4 };
  // What one answer asks of the caller.
  enum class Answer { kReady, kRedirect, kRetryWithFallbackAgent };

  NetFile();

  TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) override;
  TUNE_RESULT reallyClose() override;
  TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) override;
  TUNE_RESULT reallySeek(uint32_t position) override;
  TUNE_RESULT reallyCancel() override;
  TUNE_RESULT getMetadata(TagList** tags) override;

  // Reads one answer from mSocket to the request made for `url`: the status, then for a redirect
  // its target (into `location`), for a success the headers (the size out becomes the content
  // length when there is one) and the in-stream metadata set-up. Never connects anywhere.
  TUNE_RESULT readAnswer(const NetUrl& url, Answer* answer, NetUrl* location, uint32_t* size);

  int mSocket = -1;
  int mProtocol = -1;
  uint32_t mReadPosition = 0;
  uint32_t mContentLength = kOpenEnded;
  uint32_t mMetadataInterval = 0;
  uint32_t mMetadataCountdown = 0;
  char* mMetadataBuffer = nullptr;
  int mMetadataKind = kMetadataNone;
  TagList* mTags = nullptr;
  bool mChunked = false;
  uint32_t mChunkLeft = 0;
  // The last chunk's data has been read; its line break comes before the next size line.
  bool mChunkEndPending = false;

 private:
  TUNE_RESULT openConnection(const NetUrl& asked, uint32_t* size);
  TUNE_RESULT sendRequest(const NetUrl& url, const char* userAgent);
  // One line of the answer without its CR LF; 26 when it does not fit the buffer.
  TUNE_RESULT readLine(char* line, uint32_t size);
  // `line` is a buffer of kStatusLineSize bytes.
  TUNE_RESULT readHeaders(const NetUrl& url, uint32_t* size, char* line);
  TUNE_RESULT readMetadataBlock();
  TUNE_RESULT startChunk();
  // Bytes of the body as the server sent them, without the chunk framing; one socket read at most.
  TUNE_RESULT readBody(void* buffer, uint32_t size, uint32_t* bytesRead);
  // 22 when the stream ends first.
  TUNE_RESULT readBodyExactly(void* buffer, uint32_t size);
  void closeSocket();
  void releaseState();

  bool mNetStarted = false;
  bool mTriedFallbackAgent = false;
};

}  // namespace TUNE
