// Texts of the sound system's result codes. Callers compile this small lookup into their own
// code to report failures; any value outside the table reads "Unknown error.".
#pragma once

#include "sound/core/tune_result.h"

// Turns a numeric result code into readable English by using the number itself as an index into a
// constant table of string literals. A range check comes before the lookup, so any int can be
// passed, including negative ones, and the function gives back a usable string without ever
// returning null. It changes no state and allocates nothing, so calls need no particular order or
// setup and may come from several threads at once. The strings last as long as the program, so a
// caller may keep the pointer but must not free it or write through it.
inline const char* TUNE_ResultString(int result) {
  // The position of an entry is its code, so order matters more than anything else here: the first
  // text answers 0 and the last answers 97. A new text goes at the end or at the index equal to
  // its code; inserting or removing one in the middle shifts every later message to the wrong
  // code. Long texts are written as adjacent literals that the language joins into one entry, as
  // with 2 and 12, so only a comma ends an entry. A comma lost between two entries still compiles,
  // merges them and moves all that follow down by one.
  static const char* const kTexts[] = {
      "No errors.",
      "Tried to call lock a second time before unlock was called. ",  // 1
      // 2
      "Tried to call a function on a data type that does not allow this type of functionality (ie calling "
      "Sound::lock on a streaming sound). ",
      "Neither NTSCSI nor ASPI could be initialised. ",                 // 3
      "An error occurred while initialising the CDDA subsystem. ",      // 4
      "Couldn't find the specified device. ",                           // 5
      "No audio tracks on the specified disc. ",                        // 6
      "No CD/DVD devices were found. ",                                 // 7
      "No disc present in the specified drive. ",                       // 8
      "A CDDA read error occurred. ",                                   // 9
      "Error trying to allocate a channel. ",                           // 10
      "The specified channel has been reused to play another sound. ",  // 11
      // 12
      "A Win32 COM related error occured. COM failed to initialize or a QueryInterface failed meaning a "
      "Windows codec or driver was not installed properly. ",
      "DMA Failure.  See debug output for more information. ",  // 13
      // 14
      "DSP connection error.  Connection possibly caused a cyclic dependancy.  Or tried to connect a tree "
      "too many units deep (more than 128). ",
      // 15
      "DSP Format error.  A DSP unit may have attempted to connect to this network with the wrong format. ",
      "DSP connection error.  Couldn't find the DSP unit specified. ",  // 16
      // 17
      "DSP error.  Cannot perform this operation while the network is in the middle of running.  This will "
      "most likely happen if a connection or disconnection is attempted in a DSP callback. ",
      // 18
      "DSP connection error.  The unit being connected to or disconnected should only have 1 input or "
      "output. ",
      "Error loading file. ",  // 19
      // 20
      "Couldn't perform seek operation.  This is a limitation of the medium (ie netstreams) or the file "
      "format. ",
      "Media was ejected while reading. ",                                                         // 21
      "End of file unexpectedly reached while trying to read essential data (truncated data?). ",  // 22
      "File not found. ",                                                                          // 23
      "Unwanted file access occured. ",                                                            // 24
      "Unsupported file or audio format. ",                                                        // 25
      "A HTTP error occurred. This is a catch-all for HTTP errors not listed elsewhere. ",         // 26
      "The specified resource requires authentication or is forbidden. ",                          // 27
      "Proxy authentication is required to access the specified resource. ",                       // 28
      "A HTTP server error occurred. ",                                                            // 29
      "The HTTP request timed out. ",                                                              // 30
      "TUNE was not initialized correctly to support this function. ",                             // 31
      "Cannot call this command after System::init. ",                                             // 32
      "An error occured that wasn't supposed to.  Contact support. ",                              // 33
      // 34
      "On Xbox 360, this memory address passed to TUNE must be physical, (ie allocated with "
      "XPhysicalAlloc.) ",
      "Value passed in was a NaN, Inf or denormalized float. ",                                          // 35
      "An invalid object handle was used. ",                                                             // 36
      "An invalid parameter was passed to this function. ",                                              // 37
      "An invalid seek position was passed to this function. ",                                          // 38
      "An invalid speaker was passed to this function based on the current speaker mode. ",              // 39
      "The syncpoint did not come from this sound handle. ",                                             // 40
      "The vectors passed in are not unit length, or perpendicular. ",                                   // 41
      "PS2 only.  tune.irx failed to initialize.  This is most likely because you forgot to load it. ",  // 42
      "Reached maximum audible playback count for this sound's soundgroup. ",                            // 43
      "Not enough memory or resources. ",                                                                // 44
      // 45
      "Can't use TUNE_OPENMEMORY_POINT on non PCM source data, or non mp3/xma/adpcm data if "
      "TUNE_CREATECOMPRESSEDSAMPLE was used. ",
      "PS2 only.  Not enough memory or resources on PlayStation 2 IOP ram. ",             // 46
      "Not enough memory or resources on console sound ram. ",                            // 47
      "Tried to call a command on a 3d sound when the command was meant for 2d sound. ",  // 48
      "Tried to call a command on a 2d sound when the command was meant for 3d sound. ",  // 49
      // 50
      "Tried to use a feature that requires hardware support.  (ie trying to play a VAG compressed sound in "
      "software on PS2). ",
      // 51
      "Tried to use a feature that requires the software engine.  Software engine has either been turned "
      "off, or command was executed on a hardware channel which does not support this feature. ",
      "Couldn't connect to the specified host. ",                                                        // 52
      "A socket error occurred.  This is a catch-all for socket-related errors not listed elsewhere. ",  // 53
      "The specified URL couldn't be resolved. ",                                                        // 54
      "Operation on a non-blocking socket could not complete immediately. ",                             // 55
      "Operation could not be performed because specified sound/DSP connection is not ready. ",          // 56
      // 57
      "Error initializing output device, but more specifically, the output device is already in use and "
      "cannot be reused. ",
      "Error creating hardware sound buffer. ",  // 58
      // 59
      "A call to a standard soundcard driver failed, which could possibly mean a bug in the driver or "
      "resources were missing or exhausted. ",
      // 60
      "Error enumerating the available driver list. List may be inconsistent due to a recent device addition "
      "or removal. ",
      // 61
      "Soundcard does not support the minimum features needed for this soundsystem (16bit stereo output). ",
      "Error initializing output device. ",  // 62
      // 63
      "TUNE_HARDWARE was specified but the sound card does not have the resources necessary to play it. ",
      "Attempted to create a software sound but no software channels were specified in System::init. ",  // 64
      "Panning only works with mono or stereo sound sources. ",                                          // 65
      "An unspecified error has been returned from a 3rd party plugin. ",                                // 66
      "The number of allowed instances of a plugin has been exceeded. ",                                 // 67
      "A requested output, dsp unit type or codec was not available. ",                                  // 68
      "A resource that the plugin requires cannot be found. (ie the DLS file for MIDI playback) ",       // 69
      // 70
      "The specified sound is still in use by the event system, call EventSystem::unloadTSB before trying to "
      "release it. ",
      // 71
      "The specified sound is still in use by the event system, wait for the event which is using it finish "
      "with it. ",
      "An error occured trying to initialize the recording device. ",  // 72
      // 73
      "Specified Instance in TUNE_REVERB_PROPERTIES couldn't be set. Most likely because it is an invalid "
      "instance number, or another application has locked the EAX4 FX slot. ",
      // 74
      "This subsound is already being used by another sound, you cannot have more than one parent to a "
      "sound.  Null out the other parent's entry first. ",
      // 75
      "Shared subsounds cannot be replaced or moved from their parent stream, such as when the parent stream "
      "is an TSB file. ",
      // 76
      "The subsound's mode bits do not match with the parent sound's mode bits.  See documentation for "
      "function that it was called with. ",
      // 77
      "The error occured because the sound referenced contains subsounds when it shouldn't have, or it "
      "doesn't contain subsounds when it should have.  The operation may also not be able to be performed on "
      "a parent sound, or a parent sound was played without setting up a sentence first. ",
      "The specified tag could not be found or there are no tags. ",  // 78
      // 79
      "The sound created exceeds the allowable input channel count.  This can be increased using the "
      "maxinputchannels parameter in System::setSoftwareFormat. ",
      "Something in TUNE hasn't been implemented when it should be! contact support! ",  // 80
      "This command failed because System::init or System::setDriver was not called. ",  // 81
      // 82
      "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
      "specified. ",
      "An error caused by System::update occured. ",                // 83
      "The version number of this file format is not supported. ",  // 84
      // 85
      "An Event failed to be retrieved, most likely due to 'just fail' being specified as the max playbacks "
      "behavior. ",
      "Can't execute this command on an EVENT_INFOONLY event. ",                // 86
      "An error occured that wasn't supposed to.  See debug log for reason. ",  // 87
      // 88
      "Event failed because 'Max streams' was hit when TUNE_EVENT_INIT_FAIL_ON_MAXSTREAMS was specified. ",
      // 89
      "TSB mismatches the FEV it was compiled with, the stream/sample mode it was meant to be created with "
      "was different, or the FEV was built for a different platform. ",
      "A category with the same name already exists. ",                                           // 90
      "The requested event, event group, event category or event property could not be found. ",  // 91
      "Tried to call a function on a complex event that's only supported by simple events. ",     // 92
      "An event with the same GUID already exists. ",                                             // 93
      // 94
      "The specified project has already been loaded. Having multiple copies of the same project loaded "
      "simultaneously is forbidden. ",
      "Music system is not initialized probably because no music data is loaded. ",  // 95
      "The requested music entity could not be found. ",                             // 96
      "The music callback is required, but it has not been set. ",                   // 97
  };
  // The array is declared without a size, so the count follows from its initialisers and stays
  // right when a text is added. The elements are pointers, which makes the division yield the
  // number of entries and not of characters: with 8-byte pointers, 98 entries take 784 bytes, and
  // 784 / 8 gives 98. The cast to int lets the check below compare two signed values, as sizeof
  // yields an unsigned type. This works only while kTexts is a true array in this scope; on a
  // plain pointer the same expression would no longer count the entries.
  constexpr int kCount = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));
  // Both ends must be tested before the table is indexed, since the parameter is a plain int and
  // not limited to known codes. A value of -1 would otherwise read before the first entry, and 98
  // would read one past the last; with a count of 98, 97 is the highest value that gets through.
  // The fallback is a literal too, so the caller can treat it just like a text from the table. A
  // code added elsewhere without a text here ends up on this path if it lies beyond the table.
  if (result < 0 || result >= kCount) return "Unknown error.";
  // From here result is between 0 and kCount - 1, so the index is in bounds, and each entry has an
  // initialiser, so the pointer is not null. For example, 0 gives "No errors." and 23 gives "File
  // not found. " with its trailing space. Every text after the first ends in such a space, while
  // the first one and the fallback do not, which matters to a caller that compares messages
  // exactly or appends its own punctuation. Testing the numeric code is therefore more dependable
  // than comparing the text.
  return kTexts[result];
}
