/*
 * Fetches a stream over HTTP and hands its audio bytes out in order. An open parses the address,
 * then connects, asks and reads the answer in a loop until a server delivers, a redirect chain
 * grows too long or an error ends it. The headers of the good answer set the state that reads
 * share: content length, chunk framing and title interval. reallyRead counts audio bytes and steps
 * over title blocks, while readBody below it strips the chunk framing. A seek reads forward and
 * throws the bytes away. releaseState undoes whatever an open got done, after a failure or on
 * close.
 */
#include "sound/core/tune_file_net.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_net_tags.h"
#include "sound/core/tune_os_net.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

constexpr char kUserAgent[] = "Tune/4.34.00";
// Some stream servers turn away players they do not know; this is the one they all accept.
constexpr char kFallbackUserAgent[] = "Winamp";
constexpr uint32_t kMaxWideNameCharacters = 512;
constexpr uint32_t kMaxNameBytes = 1024;
constexpr uint32_t kRequestSize = 4096;
constexpr uint32_t kMetadataBlockUnit = 16;
constexpr unsigned kMemoryKind = 0x100;

// Header names are matched without regard to case, as peers may write them in either.
bool startsWith(const char* text, const char* prefix) {
  return TUNE_strnicmp(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

bool endsWith(const char* text, const char* suffix) {
  const size_t length = std::strlen(text);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

// A decimal header value; values past 32 bits saturate, anything else that is no number is 0.
uint32_t decimalValue(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // Sixty-four bits hold the largest step, 4294967295 * 10 + 9, so the clamp sees the true value.
  // "4294967300" reaches 429496730, then 4294967300, and comes out as 4294967295.
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*text - '0'), 0xFFFFFFFFull);
  }
  return static_cast<uint32_t>(value);
}

// A chunk size line: up to 8 hexadecimal digits, optionally followed by extensions; 0 for
// anything else.
uint32_t chunkSize(const char* line) {
  // "1a2;x" gives 1, then 1 * 16 + 10 = 26, then 26 * 16 + 2 = 418, and stops at the semicolon.
  uint32_t value = 0;
  int digits = 0;
  for (; *line; ++line, ++digits) {
    const char c = *line;
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // Eight digits fill 32 bits; a ninth would push the first one out and leave a wrong size, so
    // the line counts as unreadable. Leading zeros count as digits too.
    if (digits == 8) return 0;
    value = value << 4 | digit;
  }
  return value;
}

// Turns a status that is neither 200 nor a followed redirect into an error. A 403 gets here only
// once the fallback agent has been tried. A missing number arrives as 0 and ends as TUNE_ERR_HTTP.
TUNE_RESULT statusResult(int status) {
  switch (status) {
    case 401:
    case 403:
      return TUNE_ERR_HTTP_ACCESS;
    case 404:
      return TUNE_ERR_FILE_NOTFOUND;
    case 407:
      return TUNE_ERR_HTTP_PROXY_AUTH;
    case 408:
      return TUNE_ERR_HTTP_TIMEOUT;
    default:
      return status >= 500 && status <= 505 ? TUNE_ERR_HTTP_SERVER_ERROR : TUNE_ERR_HTTP;
  }
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 305 || status == 307;
}

// The name kept for the file: the address without its credentials, which are not stored anywhere
// in the clear. A name longer than the buffer is cut: it only labels the stream.
void nameWithoutCredentials(const NetUrl& url, char* name, uint32_t size) {
  const int length =
      std::snprintf(name, size, "http://%s:%u%s", url.host, static_cast<unsigned>(url.port), url.path);
  if (length < 0 && size > 0) name[0] = '\0';
}

}  // namespace

NetFile::NetFile() {
  mDeviceType = kDeviceNetwork;
  clearFlag(kSeekable);
}

TUNE_RESULT NetFile::reallyOpen(const void* name, uint32_t* fileSize) {
  if (!name || !fileSize) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = TUNE_OS_Net_Init();
  if (result != TUNE_OK) return result;
  // Noted before anything else can fail, so that releaseState pairs this start with one shutdown.
  mNetStarted = true;
  *fileSize = kOpenEnded;

  // Zeroed and one byte longer than the longest name, because the copy below brings no terminator
  // of its own.
  char address[kMaxNameBytes + 1] = {};
  if (hasFlag(kWideName)) {
    const auto* wide = static_cast<const uint16_t*>(name);
    uint32_t i = 0;
    for (; wide[i]; ++i) {
      if (i >= kMaxWideNameCharacters) {
        releaseState();
        return TUNE_ERR_INVALID_PARAM;
      }
      address[i] = static_cast<char>(wide[i] & 0xFF);
    }
  } else {
    const char* text = static_cast<const char*>(name);
    const size_t length = strnlen(text, kMaxNameBytes + 1);
    if (length > kMaxNameBytes) {
      releaseState();
      return TUNE_ERR_INVALID_PARAM;
    }
    std::memcpy(address, text, length);
  }

  NetUrl url;
  result = parseUrl(address, &url);
  std::memset(address, 0, sizeof address);
  if (result == TUNE_OK && url.mms) result = TUNE_ERR_UNSUPPORTED;
  // A secure address is never sent as plain HTTP: its credentials and path would travel in the clear.
  if (result == TUNE_OK && url.secure) result = TUNE_ERR_NET_CONNECT;
  if (result == TUNE_OK) {
    // Filled in before connecting so that openConnection compares real port numbers when it
    // decides about credentials.
    if (url.port == 0) url.port = NetUrl::kDefaultPort;
    clearFlag(kKeepName);
    nameWithoutCredentials(url, mName, kNameSize);
    result = openConnection(url, fileSize);
  }
  std::memset(url.auth, 0, sizeof url.auth);
  if (result != TUNE_OK) releaseState();
  return result;
}

// Each round uses a new socket and ends in delivery, an error, a changed user agent or a changed
// address. The agent stays changed for later redirects, as the one retry is per open.
TUNE_RESULT NetFile::openConnection(const NetUrl& asked, uint32_t* size) {
  NetUrl url = asked;
  const char* agent = kUserAgent;
  int redirects = 0;
  mTriedFallbackAgent = false;
  for (;;) {
    TUNE_RESULT result = TUNE_OS_Net_Connect(url.host, url.port, &mSocket);
    if (result != TUNE_OK) return result;
    result = sendRequest(url, agent);
    Answer answer = Answer::kReady;
    NetUrl location;
    if (result == TUNE_OK) result = readAnswer(url, &answer, &location, size);
    if (result != TUNE_OK || answer == Answer::kReady) {
      std::memset(url.auth, 0, sizeof url.auth);
      return result;
    }
    closeSocket();
    if (answer == Answer::kRetryWithFallbackAgent) {
      agent = kFallbackUserAgent;
      continue;
    }
    // Sixteen redirects are followed and the seventeenth fails, which ends servers that point at
    // each other. The retry with the other agent is not counted.
    if (++redirects > kMaxRedirects) return TUNE_ERR_HTTP;
    if (location.host[0]) {
      std::memcpy(url.host, location.host, sizeof url.host);
      url.port = location.port ? location.port : NetUrl::kDefaultPort;
    }
    std::memcpy(url.path, location.path, sizeof url.path);
    // The caller's credentials go only to the server the caller named.
    const bool sameServer = std::strcmp(url.host, asked.host) == 0 && url.port == asked.port;
    // The comparison is with the address first asked for, not the last hop, so a chain that
    // returns there gets the credentials again.
    std::memcpy(url.auth, sameServer ? asked.auth : "", sameServer ? sizeof url.auth : 1);
  }
}

// Builds the request in pieces, each added only if the ones before fit. snprintf returns the
// length it wanted, so a cut piece makes length reach the buffer size and the last check refuses
// to send. Icy-MetaData asks the server to mix titles into the stream.
TUNE_RESULT NetFile::sendRequest(const NetUrl& url, const char* userAgent) {
  char request[kRequestSize];
  int length = std::snprintf(request, sizeof request,
                             "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\nIcy-MetaData:1\r\n", url.path,
                             url.host, userAgent);
  if (length > 0 && url.auth[0] && static_cast<uint32_t>(length) < sizeof request) {
    length += std::snprintf(request + length, sizeof request - static_cast<uint32_t>(length),
                            "Authorization: Basic %s\r\n", url.auth);
  }
  if (length > 0 && static_cast<uint32_t>(length) < sizeof request) {
    length += std::snprintf(request + length, sizeof request - static_cast<uint32_t>(length),
                            "Connection: close\r\n\r\n");
  }
  TUNE_RESULT result = TUNE_ERR_INVALID_PARAM;
  if (length > 0 && static_cast<uint32_t>(length) < sizeof request) {
    unsigned int sent = 0;
    result = TUNE_OS_Net_Write(mSocket, request, static_cast<unsigned int>(length), &sent);
  }
  std::memset(request, 0, sizeof request);
  return result;
}

// A close before any character is the end of the stream, not an empty line, which callers would
// take for the end of the headers.
TUNE_RESULT NetFile::readLine(char* line, uint32_t size) {
  TUNE_OS_NET_LINE_END end = TUNE_OS_NET_LINE_FEED;
  TUNE_RESULT result = TUNE_OS_Net_ReadLine(mSocket, line, size, &end);
  if (result != TUNE_OK) return result;
  // A peer that closes after part of a line has still sent that line.
  if (end == TUNE_OS_NET_LINE_PEER_CLOSED) return line[0] ? TUNE_OK : TUNE_ERR_FILE_EOF;
  if (end != TUNE_OS_NET_LINE_BUFFER_FULL) return TUNE_OK;
  // A line that fills the buffer exactly is whole when only its end follows; any more is too long.
  char rest[2];
  result = TUNE_OS_Net_ReadLine(mSocket, rest, sizeof rest, &end);
  if (result != TUNE_OK) return result;
  return rest[0] ? TUNE_ERR_HTTP : TUNE_OK;
}

TUNE_RESULT NetFile::readAnswer(const NetUrl& url, Answer* answer, NetUrl* location, uint32_t* size) {
  if (!answer || !location || !size) return TUNE_ERR_INVALID_PARAM;
  *answer = Answer::kReady;
  char line[kStatusLineSize];
  TUNE_RESULT result = readLine(line, sizeof line);
  if (result != TUNE_OK) return result;
  const char* space = std::strchr(line, ' ');
  const size_t versionLength = space ? static_cast<size_t>(space - line) : std::strlen(line);
  auto versionIs = [&](const char* version) {
    return versionLength == std::strlen(version) && std::strncmp(line, version, versionLength) == 0;
  };
  if (!versionIs("HTTP/1.0") && !versionIs("HTTP/1.1") && !versionIs("ICY")) return TUNE_ERR_INVALID_PARAM;
  // Capped before the cast so that a huge number cannot turn negative; 1000 matches no case and
  // ends as TUNE_ERR_HTTP.
  const int status = space ? static_cast<int>(std::min<uint32_t>(decimalValue(space + 1), 1000)) : 0;

  if (status == 200) return readHeaders(url, size, line);
  if (status == 403 && !mTriedFallbackAgent) {
    mTriedFallbackAgent = true;
    *answer = Answer::kRetryWithFallbackAgent;
    return TUNE_OK;
  }
  if (!isRedirect(status)) return statusResult(status);

  for (int lines = 0; lines < kMaxHeaderLines; ++lines) {
    result = readLine(line, sizeof line);
    if (result != TUNE_OK || line[0] == 0) return TUNE_ERR_HTTP;
    if (!startsWith(line, "Location: ")) continue;
    const char* target = line + std::strlen("Location: ");
    if (TUNE_strnicmp(target, "https:", 6) == 0) return TUNE_ERR_NET_CONNECT;
    const bool plain = TUNE_strnicmp(target, "http://", 7) == 0 || TUNE_strnicmp(target, "http:\\", 6) == 0;
    if (!plain) {
      // The line has room: the target starts 10 bytes in and the prefix is 7 long.
      std::memmove(line + 7, target, std::strlen(target) + 1);
      std::memcpy(line, "http://", 7);
      target = line;
    }
    if (parseUrl(target, location) != TUNE_OK || location->secure || location->mms) return TUNE_ERR_HTTP;
    // Credentials named by the server are not the caller's to send.
    std::memset(location->auth, 0, sizeof location->auth);
    *answer = Answer::kRedirect;
    return TUNE_OK;
  }
  return TUNE_ERR_HTTP;
}

// Fills in the fields that reads depend on, normally up to the blank line. A header without a case
// of its own goes to addHeaderTag, which is handed the protocol too. The three cases here set the
// protocol only while it is unset, so an earlier header's choice stands.
TUNE_RESULT NetFile::readHeaders(const NetUrl& url, uint32_t* size, char* line) {
  for (int lines = 0;; ++lines) {
    if (lines == kMaxHeaderLines) return TUNE_ERR_HTTP;
    if (readLine(line, kStatusLineSize) != TUNE_OK || line[0] == 0) break;
    if (startsWith(line, "Content-Length:")) {
      mContentLength = decimalValue(line + std::strlen("Content-Length:"));
      *size = mContentLength;
      if (mProtocol == kNetProtocolUnset) mProtocol = kNetProtocolHttp;
    } else if (startsWith(line, "Transfer-Encoding: chunked")) {
      mChunked = true;
      if (mProtocol == kNetProtocolUnset) mProtocol = kNetProtocolHttp;
    } else if (startsWith(line, "icy-metaint:")) {
      mMetadataInterval = decimalValue(line + std::strlen("icy-metaint:"));
      if (mProtocol == kNetProtocolUnset) mProtocol = kNetProtocolIcy;
    } else {
      if (!mTags) {
        TUNE_RESULT result = TagList::create(&mTags);
        if (result != TUNE_OK) return result;
      }
      bool matched = false;
      TUNE_RESULT result = addHeaderTag(line, mTags, &mProtocol, &matched);
      if (result != TUNE_OK) return result;
    }
  }

  // kNetProtocolHttp and kNetProtocolIce are judged by the path's ending; any other value, unset
  // included, is taken to mean title blocks.
  if (mProtocol != kNetProtocolHttp && mProtocol != kNetProtocolIce) {
    mMetadataKind = kMetadataBlocks;
  } else if (endsWith(url.path, ".ogg")) {
    mMetadataKind = kMetadataInOgg;
  } else if (endsWith(url.path, ".mp3")) {
    mMetadataKind = kMetadataBlocks;
  } else {
    mMetadataKind = kMetadataNone;
  }
  if (mMetadataInterval) {
    mMetadataCountdown = mMetadataInterval;
    mMetadataBuffer = static_cast<char*>(TUNE_MEMORY_CALLOC(kMetadataBufferSize, kMemoryKind));
    if (!mMetadataBuffer) return TUNE_ERR_MEMORY;
  }
  return TUNE_OK;
}

// Leaves mChunkLeft at the size of the next chunk. Size 0 is how the server marks the last chunk,
// and an unreadable size also gives 0, so both end the stream.
TUNE_RESULT NetFile::startChunk() {
  char line[kChunkLineSize];
  // The data of the chunk before ends with its own line break.
  if (mChunkEndPending) {
    if (readLine(line, sizeof line) != TUNE_OK || line[0] != 0) return TUNE_ERR_FILE_EOF;
    mChunkEndPending = false;
  }
  if (readLine(line, sizeof line) != TUNE_OK) return TUNE_ERR_FILE_EOF;
  mChunkLeft = chunkSize(line);
  return mChunkLeft ? TUNE_OK : TUNE_ERR_FILE_EOF;
}

TUNE_RESULT NetFile::readBody(void* buffer, uint32_t size, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (mChunked) {
    if (mChunkLeft == 0) {
      TUNE_RESULT result = startChunk();
      if (result != TUNE_OK) return result;
    }
    size = std::min(size, mChunkLeft);
  }
  unsigned int got = 0;
  TUNE_RESULT result = TUNE_OS_Net_Read(mSocket, buffer, size, &got);
  got = std::min<unsigned int>(got, size);
  if (mChunked) {
    mChunkLeft -= got;
    // The line break is read on the next call, not now, so these bytes are not held up waiting for
    // the server.
    if (mChunkLeft == 0) mChunkEndPending = true;
  }
  *bytesRead = got;
  // A connection the server dropped or reset ends the stream with what came.
  if (result == TUNE_ERR_NET_SOCKET_ERROR) result = TUNE_ERR_FILE_EOF;
  return result;
}

// Joins short reads, as a block may span chunks or arrive in parts. An error that came with bytes
// is passed over; only a read that brings none ends the loop early.
TUNE_RESULT NetFile::readBodyExactly(void* buffer, uint32_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    uint32_t got = 0;
    const TUNE_RESULT result = readBody(bytes, size, &got);
    if (got == 0) return result == TUNE_OK ? TUNE_ERR_FILE_EOF : result;
    bytes += got;
    size -= got;
  }
  return TUNE_OK;
}

TUNE_RESULT NetFile::readMetadataBlock() {
  if (mMetadataKind == kMetadataInOgg || mMetadataKind == kMetadataNone) return TUNE_OK;
  if (mMetadataKind != kMetadataBlocks || !mMetadataBuffer) return TUNE_ERR_INVALID_PARAM;
  // A stream that stops where a block starts or inside one has ended: what came before stands.
  unsigned char blocks = 0;
  TUNE_RESULT result = readBodyExactly(&blocks, 1);
  if (result != TUNE_OK) return result;
  std::memset(mMetadataBuffer, 0, kMetadataBufferSize);
  // The length byte counts units of 16: 3 means 48 bytes, and 255 means 4080, which leaves the
  // last of the buffer's 4081 bytes zero as a terminator.
  const uint32_t length = blocks * kMetadataBlockUnit;
  if (length == 0) return TUNE_OK;
  result = readBodyExactly(mMetadataBuffer, length);
  if (result != TUNE_OK) return result;
  if (!mTags) {
    result = TagList::create(&mTags);
    if (result != TUNE_OK) return result;
  }
  return addMetadataBlockTags(mMetadataBuffer, mTags);
}

// One call makes at most one socket read for audio and may return fewer bytes than asked. An end
// of stream can come together with bytes, so callers must look at the count as well as the result.
TUNE_RESULT NetFile::reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) {
  if (!buffer || !bytesRead) return TUNE_ERR_INVALID_PARAM;
  *bytesRead = 0;
  if (mSocket < 0) return TUNE_ERR_FILE_EOF;
  if (mChunked && size == 0) return TUNE_ERR_FILE_EOF;
  if (mContentLength != kOpenEnded && mReadPosition >= mContentLength) return TUNE_ERR_FILE_EOF;
  // Title blocks sit in the stream the chunks carry, so they may straddle a chunk's end.
  if (mMetadataInterval) {
    if (mMetadataCountdown == 0) {
      TUNE_RESULT result = readMetadataBlock();
      if (result != TUNE_OK) return result;
      mMetadataCountdown = mMetadataInterval;
    }
    // With an interval of 16000 and full reads of 4096, three reads leave 16000 - 12288 = 3712, so
    // the fourth is cut to 3712 and the fifth starts with a title block.
    size = std::min(size, mMetadataCountdown);
  }
  uint32_t wanted = std::min(size, kMaxReadBytes);
  if (mContentLength != kOpenEnded) wanted = std::min(wanted, mContentLength - mReadPosition);
  if (wanted == 0) return TUNE_OK;
  uint32_t got = 0;
  const TUNE_RESULT result = readBody(buffer, wanted, &got);
  // Title blocks and chunk framing are left out, so the position and the countdown are in audio
  // bytes.
  mReadPosition += got;
  if (mMetadataInterval) mMetadataCountdown -= got;
  *bytesRead = got;
  return result;
}

// Moves ahead by reading audio into a scratch block, which also takes in any title blocks on the
// way. A seek that fails midway leaves the position where the reads stopped.
TUNE_RESULT NetFile::reallySeek(uint32_t position) {
  if (position < mReadPosition) return TUNE_ERR_FILE_COULDNOTSEEK;
  if (position == mReadPosition) return TUNE_OK;
  const uint32_t scratchSize = std::min(kSeekScratchSize, position - mReadPosition);
  void* scratch = TUNE_MEMORY_ALLOC(scratchSize, kMemoryKind);
  if (!scratch) return TUNE_ERR_MEMORY;
  TUNE_RESULT result = TUNE_OK;
  while (mReadPosition < position) {
    uint32_t got = 0;
    const TUNE_RESULT read = reallyRead(scratch, std::min(scratchSize, position - mReadPosition), &got);
    if (got == 0 || (read != TUNE_OK && read != TUNE_ERR_FILE_EOF)) {
      result = TUNE_ERR_FILE_COULDNOTSEEK;
      break;
    }
    // An end reached exactly at the target still counts as success; one short of it does not.
    if (read == TUNE_ERR_FILE_EOF && mReadPosition < position) {
      result = TUNE_ERR_NET_SOCKET_ERROR;
      break;
    }
  }
  TUNE_MEMORY_FREE(scratch);
  return result;
}

TUNE_RESULT NetFile::reallyCancel() {
  if (mSocket >= 0) TUNE_OS_Net_Interrupt(mSocket);
  return TUNE_OK;
}

TUNE_RESULT NetFile::reallyClose() {
  releaseState();
  return TUNE_OK;
}

// The list stays the file's and is released on close, so the caller must not use the pointer
// beyond that.
TUNE_RESULT NetFile::getMetadata(TagList** tags) {
  if (!tags) return TUNE_ERR_INVALID_PARAM;
  *tags = mTags;
  return mTags ? TUNE_OK : TUNE_ERR_TAGNOTFOUND;
}

void NetFile::closeSocket() {
  if (mSocket >= 0) TUNE_OS_Net_Close(mSocket);
  mSocket = -1;
}

// Pointers and flags are reset after their release, so a repeated call does nothing. The socket
// goes before the network shutdown.
void NetFile::releaseState() {
  closeSocket();
  if (mMetadataBuffer) TUNE_MEMORY_FREE(mMetadataBuffer);
  mMetadataBuffer = nullptr;
  if (mTags) mTags->release();
  mTags = nullptr;
  if (mNetStarted) TUNE_OS_Net_Shutdown();
  mNetStarted = false;
}

}  // namespace TUNE
