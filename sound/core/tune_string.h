// The sound system's own string routines, used for names, URLs, headers and
// tags. Byte strings end in a zero byte; wide strings are 16-bit characters
// ending in a zero character. Case folding touches ASCII letters only. No
// routine writes past the destination it is given: the bounded copies always
// end the copy with a terminator within their bound.
#pragma once

#include <cstdint>

typedef uint16_t TUNE_WCHAR;

int TUNE_strlen(const char* text);
char* TUNE_strcpy(char* destination, const char* source);
// Copies at most n - 1 bytes and always ends with a terminator (n bytes at
// most are written); n = 0 writes nothing.
char* TUNE_strncpy(char* destination, const char* source, int n);
char* TUNE_strcat(char* destination, const char* source);
// Appends at most n bytes of the source, then a terminator; n = 0 does nothing.
char* TUNE_strncat(char* destination, const char* source, int n);
int TUNE_tolower(int c);
char* TUNE_strupr(char* text);
// Difference of the first differing bytes (as signed bytes), 0 when equal.
int TUNE_strcmp(const char* a, const char* b);
// As TUNE_strcmp over at most n bytes; the first byte is always compared.
int TUNE_strncmp(const char* a, const char* b, int n);
int TUNE_stricmp(const char* a, const char* b);
int TUNE_strnicmp(const char* a, const char* b, int n);
// Difference of the first differing bytes within n (unsigned bytes, result
// as a signed byte); does not stop at a zero byte; n < 1 gives 0.
int TUNE_memcmp(const void* a, const void* b, int n);
// First occurrence of the pattern; the text for an empty pattern; null when
// there is none.
char* TUNE_strstr(const char* text, const char* pattern);
// Safe for overlapping ranges.
void* TUNE_memmove(void* destination, const void* source, int n);
// First byte that is not a tab, blank or newline.
const char* TUNE_skipWhite(const char* text);
// Copy in pool memory; null when memory runs out. Free with TUNE_MEMORY_FREE.
char* TUNE_strdup(const char* text);

int TUNE_strlenW(const TUNE_WCHAR* text);
// As TUNE_strncpy over 16-bit characters.
TUNE_WCHAR* TUNE_strncpyW(TUNE_WCHAR* destination, const TUNE_WCHAR* source, int n);
TUNE_WCHAR TUNE_tolowerW(TUNE_WCHAR c);
int TUNE_strnicmpW(const TUNE_WCHAR* a, const TUNE_WCHAR* b, int n);
// In place: each 16-bit character of the wide string held in the buffer is
// replaced by its low byte, packed to the front and terminated. Null is
// ignored.
void TUNE_narrowW(char* buffer);
