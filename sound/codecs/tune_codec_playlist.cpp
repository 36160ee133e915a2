/*
 * Reads a whole list while the sound is being opened and passes its entries to the codec as tags;
 * after that, reads give zero bytes and seeks do nothing. playlistOpen looks at the first 12 bytes
 * after leading white space, rewinds, and picks the Reader method for that format, or goes by the
 * file name when no signature fits. Reader recognises keys and tag names, while Text supplies it
 * with lines or markup elements. All of them share the file's one current position, so each
 * routine must leave it exactly where the next one starts. While entries are being read, running
 * out of file counts as success.
 */
#include "sound/codecs/tune_codec_playlist.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

// Buffers of this size hold 511 characters and the terminator.
constexpr uint32_t kTextSize = CodecPlaylist::kTextSize;

// Ignores case. A text shorter than the prefix fails at its terminator, so nothing behind it is
// read. The casts keep bytes above 127 from reaching toupper as negative values, which it does not
// allow.
bool beginsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

// Line ends count as white, so skipping white space also skips blank lines.
bool isWhite(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Byte-wise reading of the playlist's text with the few routines every format shares.
class Text {
 public:
  explicit Text(File* file) : mFile(file) {}

  TUNE_RESULT get(unsigned char* c) { return mFile->getByte(c); }
  // Origin 1 counts from the current position, so this gives back bytes that were just read.
  TUNE_RESULT back(int bytes) { return mFile->seek(-bytes, 1); }

  // Reads past spaces, tabs and line ends; 22 when the file ends first.
  TUNE_RESULT skipWhite() {
    unsigned char c = 0;
    for (;;) {
      TUNE_RESULT result = get(&c);
      if (result != TUNE_OK) return result;
      // The byte that ended the search belongs to the caller's text; kept here, it would be
      // missing from the next read.
      if (!isWhite(c)) return back(1);
    }
  }

  // The rest of the line after white space, cut at the buffer; 22 when nothing was left to read.
  TUNE_RESULT readLine(char* text, uint32_t* length = nullptr) {
    TUNE_RESULT result = skipWhite();
    if (result != TUNE_OK) return result;
    return readToEndOfLine(text, length);
  }

  // Takes the rest of the line together with its line end, and unlike readLine may yield an empty
  // one. A null text just skips the line. The length counts the characters kept, not those read.
  TUNE_RESULT readToEndOfLine(char* text, uint32_t* length = nullptr) {
    uint32_t kept = 0;
    bool any = false;
    unsigned char c = 0;
    TUNE_RESULT result = TUNE_OK;
    for (;;) {
      result = get(&c);
      if (result != TUNE_OK) break;
      any = true;
      if (c == '\n') break;
      if (c == '\r') {
        // A carriage return alone ends the line; before a line feed the feed does.
        unsigned char next = 0;
        // With nothing behind the carriage return the line is still complete: result holds the
        // success of the read before, so this failure is not passed on.
        if (get(&next) != TUNE_OK) break;
        if (next == '\n') break;
        back(1);
        break;
      }
      // Characters that no longer fit are still read, so the tail of a long line is not taken for
      // the next line.
      if (text && kept < kTextSize - 1) text[kept++] = static_cast<char>(c);
    }
    if (text) text[kept] = 0;
    if (length) *length = kept;
    // A last line without a line end is still a line. The end of the file is reported only when
    // not one byte could be read, so a caller's loop stops one call later.
    if (result == TUNE_ERR_FILE_EOF && any) result = TUNE_OK;
    return result;
  }

  // Reads up to and without `stop`, cut at the buffer; 22 when the file ends first.
  TUNE_RESULT readUntil(unsigned char stop, char* text, uint32_t* length) {
    uint32_t kept = 0;
    unsigned char c = 0;
    TUNE_RESULT result;
    while ((result = get(&c)) == TUNE_OK && c != stop) {
      if (text && kept < kTextSize - 1) text[kept++] = static_cast<char>(c);
    }
    // Text and length are set when the file ends too; readElement relies on this for content that
    // runs to the end of the file.
    if (text) text[kept] = 0;
    if (length) *length = kept;
    return result;
  }

  // Skips blank lines and lines beginning with '#' or '['.
  TUNE_RESULT skipComments() {
    for (;;) {
      TUNE_RESULT result = skipWhite();
      if (result != TUNE_OK) return result;
      unsigned char c = 0;
      result = get(&c);
      if (result != TUNE_OK) return result;
      // The first byte of an entry goes back, so that the readLine that follows gets the entry
      // whole.
      if (c != '[' && c != '#') return back(1);
      result = readToEndOfLine(nullptr);
      if (result != TUNE_OK) return result;
    }
  }

  // One element: its tag text (without '<' and '>') and, when it has some, its content up to the
  // next '<'. A closing tag right after the content is read past; otherwise the next element
  // starts at that '<'.
  TUNE_RESULT readElement(char* tag, char* content, uint32_t* contentLength) {
    TUNE_RESULT result = skipWhite();
    if (result == TUNE_OK) result = readUntil('<', nullptr, nullptr);
    if (result == TUNE_OK) result = readUntil('>', tag, nullptr);
    // Only a missing or unfinished tag fails. From here on the element counts, and the end of the
    // file is left for the next call to report.
    if (result != TUNE_OK) return result;
    *contentLength = 0;
    content[0] = 0;
    if (skipWhite() != TUNE_OK) return TUNE_OK;
    if (readUntil('<', content, contentLength) != TUNE_OK) return TUNE_OK;
    // Trailing white space of the content is no part of it.
    while (*contentLength && isWhite(static_cast<unsigned char>(content[*contentLength - 1]))) {
      content[--*contentLength] = 0;
    }
    unsigned char c = 0;
    if (get(&c) != TUNE_OK) return TUNE_OK;
    // A TITLE tag, the text Song and the closing tag thus come back from one call, as tag TITLE
    // with content Song.
    if (c == '/') {
      readUntil('>', nullptr, nullptr);
      return TUNE_OK;
    }
    // Two bytes were read beyond the content, the '<' and the one after it. With both given back,
    // an ENTRY tag directly followed by a REF tag yields ENTRY without content now and REF on the
    // next call.
    return back(2);
  }

 private:
  File* mFile;
};

// The text between the tag text's first pair of double quotes; false without a pair.
bool quotedValue(const char* tag, char* value) {
  // The value is copied without a size check, so its buffer must be as large as the tag's; both
  // are kTextSize in Reader.
  const char* open = std::strchr(tag, '"');
  if (!open) return false;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return false;
  const auto length = static_cast<size_t>(close - open - 1);
  std::memcpy(value, open + 1, length);
  value[length] = 0;
  return true;
}

// Holds the buffers for one pass over a list: mLine for the line formats, the others for markup.
// Each format method expects the file at its start, and all but plain check the header again
// themselves. Tags go out as they are found, so a list that fails halfway has already delivered
// its earlier entries.
class Reader {
 public:
  explicit Reader(CodecPlaylist* codec) : mCodec(codec), mText(codec->mFile) {}

  // The terminator is sent as part of the data, so even an empty text has a length of one.
  TUNE_RESULT addText(const char* name, const char* text) {
    return mCodec->metaData(CodecPlaylist::kTagKindPlaylist, name, text,
                            static_cast<uint32_t>(std::strlen(text)) + 1, CodecPlaylist::kDataText, false);
  }
  // Text without a leading number becomes 0, and a negative length such as -1 is kept.
  TUNE_RESULT addInteger(const char* name, const char* text) {
    const int32_t value = std::atoi(text);
    return mCodec->metaData(CodecPlaylist::kTagKindPlaylist, name, &value, sizeof(value),
                            CodecPlaylist::kDataInteger, false);
  }
  // An element with content becomes a tag named by its tag text in upper case.
  TUNE_RESULT addContent(const char* tag, const char* content) {
    // The whole tag text forms the name, attributes included: title lang="en" becomes TITLE
    // LANG="EN".
    char name[kTextSize];
    size_t i = 0;
    for (; tag[i] && i < kTextSize - 1; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[i])));
    name[i] = 0;
    return addText(name, content);
  }

  TUNE_RESULT pls();
  TUNE_RESULT m3u();
  TUNE_RESULT xml();
  TUNE_RESULT asx();
  TUNE_RESULT wpl();
  TUNE_RESULT plain();

 private:
  // End of file after whole entries is how every list ends.
  static TUNE_RESULT finished(TUNE_RESULT result) { return result == TUNE_ERR_FILE_EOF ? TUNE_OK : result; }

  CodecPlaylist* mCodec;
  Text mText;
  char mLine[kTextSize] = {};
  char mTag[kTextSize] = {};
  char mContent[kTextSize] = {};
  char mValue[kTextSize] = {};
};

// Cuts each line at its first '=' and compares only the start of the key: File1=song.mp3 gives
// FILE with song.mp3. The entry number is dropped, so the order of the lines is all that relates
// the tags. Other keys leave result at the success of readLine and are passed over.
TUNE_RESULT Reader::pls() {
  TUNE_RESULT result = mText.readLine(mLine);
  if (result != TUNE_OK) return result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result;
  if (!beginsWith(mLine, "[playlist]")) return TUNE_ERR_FORMAT;
  while ((result = mText.readLine(mLine)) == TUNE_OK) {
    char* equals = std::strchr(mLine, '=');
    // Section headings and lines without '=' hold no entry, and the list is not refused for them.
    if (!equals || mLine[0] == '[') continue;
    *equals = 0;
    const char* value = equals + 1;
    if (beginsWith(mLine, "File")) {
      result = addText("FILE", value);
    } else if (beginsWith(mLine, "Title")) {
      result = addText("TITLE", value);
    } else if (beginsWith(mLine, "Length")) {
      result = addInteger("LENGTH", value);
    }
    if (result != TUNE_OK) return result;
  }
  return finished(result);
}

TUNE_RESULT Reader::m3u() {
  uint32_t length = 0;
  TUNE_RESULT result = mText.readLine(mLine, &length);
  if (result != TUNE_OK) return result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result;
  // A length of 511 means that the line filled the buffer and may have been cut, which is not
  // accepted as a header.
  if (length >= kTextSize - 1 || !beginsWith(mLine, "#EXTM3U")) return TUNE_ERR_FORMAT;
  while ((result = mText.readLine(mLine)) == TUNE_OK) {
    // "#EXTINF:<seconds>,<title>" then the file's line.
    char* colon = std::strchr(mLine, ':');
    // Only the first comma after the colon separates: #EXTINF:123,One, Two gives LENGTH 123 and
    // the title "One, Two".
    char* comma = colon ? std::strchr(colon, ',') : nullptr;
    // Each entry must open with its #EXTINF line; a bare path or another comment in that place
    // refuses the file.
    if (!beginsWith(mLine, "#EXTINF") || !comma) return TUNE_ERR_FORMAT;
    *comma = 0;
    result = addInteger("LENGTH", colon + 1);
    if (result == TUNE_OK) result = addText("TITLE", comma + 1);
    if (result == TUNE_OK) result = mText.readLine(mLine);
    if (result == TUNE_OK) result = addText("FILE", mLine);
    // Leaving the loop sends an end of file through finished, so a last #EXTINF without a file
    // line still makes a valid list, with its LENGTH and TITLE already added.
    if (result != TUNE_OK) break;
  }
  return finished(result);
}

TUNE_RESULT Reader::xml() {
  uint32_t contentLength = 0;
  TUNE_RESULT result = mText.readElement(mTag, mContent, &contentLength);
  if (result != TUNE_OK || !beginsWith(mTag, "?XML VERSION")) return TUNE_ERR_FORMAT;
  do {
    // Elements before the first entry are passed over. A file that ends without one is refused as
    // not being this format.
    if (mText.readElement(mTag, mContent, &contentLength) != TUNE_OK) return TUNE_ERR_FORMAT;
  } while (!beginsWith(mTag, "ENTRY PLAYSTRING"));
  // The first pass handles the element at which the search above stopped, so the next one is read
  // at the bottom of the loop.
  do {
    if (contentLength) {
      result = addContent(mTag, mContent);
    } else if (beginsWith(mTag, "ENTRY PLAYSTRING=") && quotedValue(mTag, mValue)) {
      // The five characters of a leading "file:" are removed: file:C:\a.mp3 becomes C:\a.mp3.
      result = addText("FILE", beginsWith(mValue, "FILE:") ? mValue + 5 : mValue);
    } else if (beginsWith(mTag, "NAME") && quotedValue(mTag, mValue)) {
      result = addText("NAME", mValue);
    } else if (beginsWith(mTag, "LENGTH") && quotedValue(mTag, mValue)) {
      // The length goes out as text here, while pls and m3u send an integer.
      result = addText("LENGTH", mValue);
    }
    if (result != TUNE_OK) return result;
  } while ((result = mText.readElement(mTag, mContent, &contentLength)) == TUNE_OK);
  return finished(result);
}

TUNE_RESULT Reader::asx() {
  uint32_t contentLength = 0;
  TUNE_RESULT result = mText.readElement(mTag, mContent, &contentLength);
  if (result != TUNE_OK || !beginsWith(mTag, "ASX VERSION")) return TUNE_ERR_FORMAT;
  // Maps elements that keep their value in a quoted attribute to the names of the tags made from
  // them.
  static constexpr struct {
    const char* prefix;
    const char* name;
  } kReferences[] = {{"REF HREF", "FILE"},
                     {"MOREINFO HREF", "MOREINFO"},
                     {"DURATION VALUE", "DURATION"},
                     {"LOGO HREF", "LOGO"},
                     {"BANNER HREF", "BANNER"}};
  while ((result = mText.readElement(mTag, mContent, &contentLength)) == TUNE_OK) {
    // Tested before the content, so an entry gives a tag without data that marks where its items
    // begin.
    if (beginsWith(mTag, "ENTRY")) {
      result = mCodec->metaData(CodecPlaylist::kTagKindPlaylist, "ENTRY", nullptr, 0, CodecPlaylist::kDataText,
                                false);
    } else if (contentLength) {
      result = addContent(mTag, mContent);
    } else {
      // An element that matches no row leaves result at success and is ignored.
      for (const auto& reference : kReferences) {
        if (beginsWith(mTag, reference.prefix) && quotedValue(mTag, mValue)) {
          result = addText(reference.name, mValue);
          break;
        }
      }
    }
    if (result != TUNE_OK) return result;
  }
  return finished(result);
}

TUNE_RESULT Reader::wpl() {
  uint32_t contentLength = 0;
  TUNE_RESULT result = mText.readElement(mTag, mContent, &contentLength);
  if (result != TUNE_OK || !beginsWith(mTag, "?WPL VERSION")) return TUNE_ERR_FORMAT;
  do {
    result = mText.readElement(mTag, mContent, &contentLength);
    // Without a seq element the result of the read goes back as it is, end of file included, and
    // the open fails with it.
    if (result != TUNE_OK) return result;
  } while (!beginsWith(mTag, "seq"));
  while ((result = mText.readElement(mTag, mContent, &contentLength)) == TUNE_OK) {
    if (contentLength) {
      result = addContent(mTag, mContent);
    } else if (beginsWith(mTag, "MEDIA SR") && quotedValue(mTag, mValue)) {
      result = addText("FILE", mValue);
    }
    if (result != TUNE_OK) return result;
  }
  return finished(result);
}

TUNE_RESULT Reader::plain() {
  TUNE_RESULT result;
  // Whichever of the two calls stops the loop leaves its own result for finished to judge.
  while ((result = mText.skipComments()) == TUNE_OK && (result = mText.readLine(mLine)) == TUNE_OK) {
    result = addText("FILE", mLine);
    if (result != TUNE_OK) return result;
  }
  return finished(result);
}

// Compares exactly, upper and lower case being different here, unlike beginsWith.
bool endsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

CodecPlaylist* playlistOf(CodecState* state) {
  return static_cast<CodecPlaylist*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecPlaylist();
}

TUNE_RESULT playlistOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO*) {
  CodecPlaylist* playlist = playlistOf(state);
  playlist->mType = TUNE_SOUND_TYPE_PLAYLIST;
  state->numsubsounds = 0;
  // Stays null until the list has been read, so a failed open leaves no format behind.
  state->waveformat = nullptr;
  File* file = playlist->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  // An empty file, or one of white space only, has no first bytes: its name alone decides, and a
  // list's name makes it a list without entries.
  Text text(file);
  result = text.skipWhite();
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  // One byte more than is read, and zeroed, so a short or empty file still gives a terminated text
  // that simply matches no signature.
  char head[13] = {};
  uint32_t got = 0;
  result = file->read(head, 1, 12, &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  // The readers check their header from the start of the file, so the bytes looked at above must
  // be read again.
  result = file->seek(0, 0);
  if (result != TUNE_OK) return result;

  Reader reader(playlist);
  if (beginsWith(head, "#EXTM3U")) {
    result = reader.m3u();
  } else if (beginsWith(head, "[PLAYLIST]")) {
    result = reader.pls();
  } else if (beginsWith(head, "<ASX VERSION")) {
    // The signatures compared with head have at most 12 characters, which is why two of them below
    // stop at VERSIO; the reader then checks the full word.
    result = reader.asx();
  } else if (beginsWith(head, "<?WPL VERSIO")) {
    result = reader.wpl();
  } else if (beginsWith(head, "<?XML VERSIO")) {
    result = reader.xml();
  } else {
    // Without a signature, only a known list name lets the file be read as one entry per line;
    // otherwise it is left as a format error.
    const char* name = nullptr;
    if (file->getName(&name) != TUNE_OK || !name) return TUNE_ERR_FORMAT;
    bool listName = false;
    for (const char* suffix : {".pls", ".m3u", ".asx", ".wax"}) listName = listName || endsWith(name, suffix);
    if (!listName) return TUNE_ERR_FORMAT;
    result = reader.plain();
  }
  if (result != TUNE_OK) return result;
  std::memset(&playlist->mWave, 0, sizeof(playlist->mWave));
  state->waveformat = &playlist->mWave;
  return TUNE_OK;
}

TUNE_RESULT playlistNothing(CodecState*) {
  return TUNE_OK;
}

// Zero bytes with success, since there is no audio to deliver.
TUNE_RESULT playlistRead(CodecState*, void*, uint32_t, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  return TUNE_OK;
}

TUNE_RESULT playlistSetPosition(CodecState*, int, uint32_t, uint32_t) {
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecPlaylist::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Playlist Reader Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = playlistOpen;
  description.close = playlistNothing;
  description.read = playlistRead;
  description.setposition = playlistSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_PLAYLIST;
  // mSize and mConstruct belong together: construct builds the object in memory handed to it,
  // which must have at least this size.
  description.mSize = sizeof(CodecPlaylist);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
