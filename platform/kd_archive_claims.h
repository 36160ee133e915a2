// What a 7z archive's headers claim, checked against the bytes that are
// really there before the archive reader sizes anything from them. The
// reader takes counts (entries, folders, streams) and sizes from the header
// as they stand: a file of a few hundred bytes could otherwise make a mount
// allocate gigabytes and walk a hundred million entries before it fails.
#pragma once

#include "platform/kd_file.h"

// Reads the archive's signature header and its header (unpacking an encoded
// header, within a bound) from the file. Returns 0 when every count fits the
// header that holds it and every packed stream lies inside the file, else
// KD_EILSEQ (KD_ENOMEM when the header cannot be held in memory). The file's
// position is left anywhere.
KDint checkArchiveClaims(KDFile* file);

// The coders of the folder that holds the entry's bytes (the entry's index in archive order), as
// the format's tools name them, in the folder's order: "Delta before Copy" for data the Delta
// filter went over before it was stored. Returns 0, or KD_EILSEQ for an entry without data or a
// header that cannot be read (the text is then empty).
KDint describeEntryCoders(KDFile* file, KDuint64 entry, char* text, KDsize size);
