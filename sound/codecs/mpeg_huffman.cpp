// Huffman code books of layer III: the big-value tables 1 to 31 and the two
// count-1 tables, typed from the code words and lengths of the MPEG audio
// standard (values in x-major order: index x * size + y) and turned into
// binary decoding trees and lookup tables at set-up.
#include <cstring>
#include <vector>

#include "sound/codecs/mpeg_tables.h"

namespace TUNE {

namespace {

// Table 1: 2 x 2 values.
constexpr uint16_t kCodes1[4] = {
    1,
    1,
    1,
    0,
};
// Codes are right-aligned, so the length says how many leading zeros belong to a code. Here (0,0)
// is 1, (0,1) is 001, (1,0) is 01 and (1,1) is 000.
constexpr uint8_t kLengths1[4] = {
    1,
    3,
    2,
    3,
};
// Table 2: 3 x 3 values.
constexpr uint16_t kCodes2[9] = {
    1, 2, 1, 3, 1, 1, 3, 2, 0,
};
constexpr uint8_t kLengths2[9] = {
    1, 3, 6, 3, 3, 5, 5, 5, 6,
};
// Table 3: 3 x 3 values.
constexpr uint16_t kCodes3[9] = {
    3, 2, 1, 1, 1, 1, 3, 2, 0,
};
constexpr uint8_t kLengths3[9] = {
    2, 2, 6, 3, 2, 5, 5, 5, 6,
};
// Table 5: 4 x 4 values.
constexpr uint16_t kCodes5[16] = {
    1, 2, 6, 5, 3, 1, 4, 4, 7, 5, 7, 1, 6, 1, 1, 0,
};
constexpr uint8_t kLengths5[16] = {
    1, 3, 6, 7, 3, 3, 6, 7, 6, 6, 7, 8, 7, 6, 7, 8,
};
// Table 6: 4 x 4 values.
constexpr uint16_t kCodes6[16] = {
    7, 3, 5, 1, 6, 2, 3, 2, 5, 4, 4, 1, 3, 3, 2, 0,
};
constexpr uint8_t kLengths6[16] = {
    3, 3, 5, 7, 3, 2, 4, 5, 4, 4, 5, 6, 6, 5, 6, 7,
};
// Table 7: 6 x 6 values.
constexpr uint16_t kCodes7[36] = {
    1,  2,  10, 19, 16, 10, 3, 3, 7, 10, 5, 3, 11, 4, 13, 17, 8, 4,
    12, 11, 18, 15, 11, 2,  7, 6, 9, 14, 3, 1, 6,  4, 5,  3,  2, 0,
};
constexpr uint8_t kLengths7[36] = {
    1, 3, 6, 8, 8, 9, 3, 4, 6, 7, 7, 8,  6, 5, 7, 8,  8,  9,
    7, 7, 8, 9, 9, 9, 7, 7, 8, 9, 9, 10, 8, 8, 9, 10, 10, 10,
};
// Table 8: 6 x 6 values.
constexpr uint16_t kCodes8[36] = {
    3,  4,  6,  18, 12, 5, 5,  1, 2, 16, 9, 3, 7,  3, 5, 14, 7, 3,
    19, 17, 15, 13, 10, 4, 13, 5, 8, 11, 5, 1, 12, 4, 4, 1,  1, 0,
};
constexpr uint8_t kLengths8[36] = {
    2, 3, 6, 8, 8, 9,  3, 2, 4, 8, 8,  8,  6, 4, 6, 8, 8,  9,
    8, 8, 8, 9, 9, 10, 8, 7, 8, 9, 10, 10, 9, 8, 9, 9, 11, 11,
};
// Table 9: 6 x 6 values.
constexpr uint16_t kCodes9[36] = {
    7,  5, 9, 14, 15, 7, 6,  4, 5, 5, 6, 7, 7,  6, 8, 8, 8, 5,
    15, 6, 9, 10, 5,  1, 11, 7, 9, 6, 4, 1, 14, 4, 6, 2, 6, 0,
};
constexpr uint8_t kLengths9[36] = {
    3, 3, 5, 6, 8, 9, 3, 3, 4, 5, 6, 8, 4, 4, 5, 6, 7, 8,
    6, 5, 6, 7, 7, 8, 7, 6, 7, 7, 8, 9, 8, 7, 8, 8, 9, 9,
};
// Table 10: 8 x 8 values.
constexpr uint16_t kCodes10[64] = {
    1,  2,  10, 23, 35, 30, 12, 17, 3,  3, 8,  12, 18, 21, 12, 7,  11, 9, 15, 21, 32, 40,
    19, 6,  14, 13, 22, 34, 46, 23, 18, 7, 20, 19, 33, 47, 27, 22, 9,  3, 31, 22, 41, 26,
    21, 20, 5,  3,  14, 13, 10, 11, 16, 6, 5,  1,  9,  8,  7,  8,  4,  4, 2,  0,
};
constexpr uint8_t kLengths10[64] = {
    1,  3,  6,  8,  9, 9, 9,  10, 3,  4,  6,  7,  8, 9,  8,  8,  6,  6,  7,  8,  9,  10,
    9,  9,  7,  7,  8, 9, 10, 10, 9,  10, 8,  8,  9, 10, 10, 10, 10, 10, 9,  9,  10, 10,
    11, 11, 10, 11, 8, 8, 9,  10, 10, 10, 11, 11, 9, 8,  9,  10, 10, 11, 11, 11,
};
// Table 11: 8 x 8 values.
constexpr uint16_t kCodes11[64] = {
    3,  4,  10, 24, 34, 33, 21, 15, 5,  3, 4,  10, 32, 17, 11, 10, 11, 7, 13, 18, 30, 31,
    20, 5,  25, 11, 19, 59, 27, 18, 12, 5, 35, 33, 31, 58, 30, 16, 7,  5, 28, 26, 32, 19,
    17, 15, 8,  14, 14, 12, 9,  13, 14, 9, 4,  1,  11, 4,  6,  6,  6,  3, 2,  0,
};
constexpr uint8_t kLengths11[64] = {
    2,  3,  5,  7,  8, 9, 8, 9,  3, 3,  4,  6,  8, 8, 7, 8,  5,  5,  6,  7,  8, 9,
    8,  8,  7,  6,  7, 9, 8, 10, 8, 9,  8,  8,  8, 9, 9, 10, 9,  10, 8,  8,  9, 10,
    10, 11, 10, 11, 8, 7, 7, 8,  9, 10, 10, 10, 8, 7, 8, 9,  10, 10, 10, 10,
};
// Table 12: 8 x 8 values.
constexpr uint16_t kCodes12[64] = {
    9,  6,  16, 33, 41, 39, 38, 26, 7,  5, 6,  9,  23, 16, 26, 11, 17, 7, 11, 14, 21, 30,
    10, 7,  17, 10, 15, 12, 18, 28, 14, 5, 32, 13, 22, 19, 18, 16, 9,  5, 40, 17, 31, 29,
    17, 13, 4,  2,  27, 12, 11, 15, 10, 7, 4,  1,  27, 12, 8,  12, 6,  3, 1,  0,
};
// The longest code has 10 bits, which just fits a first lookup table of kMostRootBits, so this
// book needs no second ones.
constexpr uint8_t kLengths12[64] = {
    4, 3, 5, 7, 8, 9, 9, 9, 3, 3, 4, 5, 7, 7, 8, 8, 5, 4, 5, 6, 7, 8, 7, 8,  6, 5, 6, 6, 7, 8, 8, 8,
    7, 6, 7, 7, 8, 8, 8, 9, 8, 7, 8, 8, 8, 9, 8, 9, 8, 7, 7, 8, 8, 9, 9, 10, 9, 8, 8, 9, 9, 9, 9, 10,
};
// Table 13: 16 x 16 values.
constexpr uint16_t kCodes13[256] = {
    1,  5,  14, 21, 34, 51, 46, 71, 42, 52, 68, 52, 67, 44, 43, 19, 3,  4,  12,  19, 31, 26, 44,  33, 31, 24,
    32, 24, 31, 35, 22, 14, 15, 13, 23, 36, 59, 49, 77, 65, 29, 40, 30, 40, 27,  33, 42, 16, 22,  20, 37, 61,
    56, 79, 73, 64, 43, 76, 56, 37, 26, 31, 25, 14, 35, 16, 60, 57, 97, 75, 114, 91, 54, 73, 55,  41, 48, 53,
    23, 24, 58, 27, 50, 96, 76, 70, 93, 84, 77, 58, 79, 29, 74, 49, 41, 17, 47,  45, 78, 74, 115, 94, 90, 79,
    69, 83, 71, 50, 59, 38, 36, 15, 72, 34, 56, 95, 92, 85, 91, 90, 86, 73, 77,  65, 51, 44, 43,  42, 43, 20,
    30, 44, 55, 78, 72, 87, 78, 61, 46, 54, 37, 30, 20, 16, 53, 25, 41, 37, 44,  59, 54, 81, 66,  76, 57, 54,
    37, 18, 39, 11, 35, 33, 31, 57, 42, 82, 72, 80, 47, 58, 55, 21, 22, 26, 38,  22, 53, 25, 23,  38, 70, 60,
    51, 36, 55, 26, 34, 23, 27, 14, 9,  7,  34, 32, 28, 39, 49, 75, 30, 52, 48,  40, 52, 28, 18,  17, 9,  5,
    45, 21, 34, 64, 56, 50, 49, 45, 31, 19, 12, 15, 10, 7,  6,  3,  48, 23, 20,  39, 36, 35, 53,  21, 16, 23,
    13, 10, 6,  1,  4,  2,  16, 15, 17, 27, 25, 20, 29, 11, 17, 12, 16, 8,  1,   1,  0,  1,
};
// The longest codes of the books are here, 19 bits, more than a 16-bit code word holds; the
// missing high bits are zeros, which buildTree gets by shifting.
constexpr uint8_t kLengths13[256] = {
    1,  4,  6,  7,  8,  9,  9,  10, 9,  10, 11, 11, 12, 12, 13, 13, 3,  4,  6,  7,  8,  8,  9,  9,  9,  9,
    10, 10, 11, 12, 12, 12, 6,  6,  7,  8,  9,  9,  10, 10, 9,  10, 10, 11, 11, 12, 13, 13, 7,  7,  8,  9,
    9,  10, 10, 10, 10, 11, 11, 11, 11, 12, 13, 13, 8,  7,  9,  9,  10, 10, 11, 11, 10, 11, 11, 12, 12, 13,
    13, 14, 9,  8,  9,  10, 10, 10, 11, 11, 11, 11, 12, 11, 13, 13, 14, 14, 9,  9,  10, 10, 11, 11, 11, 11,
    11, 12, 12, 12, 13, 13, 14, 14, 10, 9,  10, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 14, 16, 16, 9,  8,
    9,  10, 10, 11, 11, 12, 12, 12, 12, 13, 13, 14, 15, 15, 10, 9,  10, 10, 11, 11, 11, 13, 12, 13, 13, 14,
    14, 14, 16, 15, 10, 10, 10, 11, 11, 12, 12, 13, 12, 13, 14, 13, 14, 15, 16, 17, 11, 10, 10, 11, 12, 12,
    12, 12, 13, 13, 13, 14, 15, 15, 15, 16, 11, 11, 11, 12, 12, 13, 12, 13, 14, 14, 15, 15, 15, 16, 16, 16,
    12, 11, 12, 13, 13, 13, 14, 14, 14, 14, 14, 15, 16, 15, 16, 16, 13, 12, 12, 13, 13, 13, 15, 14, 14, 17,
    15, 15, 15, 17, 16, 16, 12, 12, 13, 14, 14, 14, 15, 14, 15, 15, 16, 16, 19, 18, 19, 16,
};
// Table 15: 16 x 16 values.
constexpr uint16_t kCodes15[256] = {
    7,   12, 18, 53, 47, 76, 124, 108, 89,  123, 108, 119, 107, 81, 122, 63, 13,  5,  16, 27, 46, 36, 61, 51,
    42,  70, 52, 83, 65, 41, 59,  36,  19,  17,  15,  24,  41,  34, 59,  48, 40,  64, 50, 78, 62, 80, 56, 33,
    29,  28, 25, 43, 39, 63, 55,  93,  76,  59,  93,  72,  54,  75, 50,  29, 52,  22, 42, 40, 67, 57, 95, 79,
    72,  57, 89, 69, 49, 66, 46,  27,  77,  37,  35,  66,  58,  52, 91,  74, 62,  48, 79, 63, 90, 62, 40, 38,
    125, 32, 60, 56, 50, 92, 78,  65,  55,  87,  71,  51,  73,  51, 70,  30, 109, 53, 49, 94, 88, 75, 66, 122,
    91,  73, 56, 42, 64, 44, 21,  25,  90,  43,  41,  77,  73,  63, 56,  92, 77,  66, 47, 67, 48, 53, 36, 20,
    71,  34, 67, 60, 58, 49, 88,  76,  67,  106, 71,  54,  38,  39, 23,  15, 109, 53, 51, 47, 90, 82, 58, 57,
    48,  72, 57, 41, 23, 27, 62,  9,   86,  42,  40,  37,  70,  64, 52,  43, 70,  55, 42, 25, 29, 18, 11, 11,
    118, 68, 30, 55, 50, 46, 74,  65,  49,  39,  24,  16,  22,  13, 14,  7,  91,  44, 39, 38, 34, 63, 52, 45,
    31,  52, 28, 19, 14, 8,  9,   3,   123, 60,  58,  53,  47,  43, 32,  22, 37,  24, 17, 12, 15, 10, 2,  1,
    71,  37, 34, 30, 28, 20, 17,  26,  21,  16,  10,  6,   8,   6,  2,   0,
};
constexpr uint8_t kLengths15[256] = {
    3,  4,  5,  7,  7,  8,  9,  9,  9,  10, 10, 11, 11, 11, 12, 13, 4,  3,  5,  6,  7,  7,  8,  8,  8,  9,
    9,  10, 10, 10, 11, 11, 5,  5,  5,  6,  7,  7,  8,  8,  8,  9,  9,  10, 10, 11, 11, 11, 6,  6,  6,  7,
    7,  8,  8,  9,  9,  9,  10, 10, 10, 11, 11, 11, 7,  6,  7,  7,  8,  8,  9,  9,  9,  9,  10, 10, 10, 11,
    11, 11, 8,  7,  7,  8,  8,  8,  9,  9,  9,  9,  10, 10, 11, 11, 11, 12, 9,  7,  8,  8,  8,  9,  9,  9,
    9,  10, 10, 10, 11, 11, 12, 12, 9,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11, 11, 11, 12, 9,  8,
    8,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 12, 12, 12, 9,  8,  9,  9,  9,  9,  10, 10, 10, 11, 11, 11,
    11, 12, 12, 12, 10, 9,  9,  9,  10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 13, 12, 10, 9,  9,  9,  10, 10,
    10, 10, 11, 11, 11, 11, 12, 12, 12, 13, 11, 10, 9,  10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 13, 13,
    11, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 12, 11, 11, 11, 11, 11, 11, 11, 12, 12,
    12, 12, 13, 13, 12, 13, 12, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13,
};
// Table 16: 16 x 16 values.
constexpr uint16_t kCodes16[256] = {
    1,   5,    14,  44,  74,  63,  110,  93,  172, 149, 138, 242, 225, 195, 376,  17,  3,    4,    12,  20,
    35,  62,   53,  47,  83,  75,  68,   119, 201, 107, 207, 9,   15,  13,  23,   38,  67,   58,   103, 90,
    161, 72,   127, 117, 110, 209, 206,  16,  45,  21,  39,  69,  64,  114, 99,   87,  158,  140,  252, 212,
    199, 387,  365, 26,  75,  36,  68,   65,  115, 101, 179, 164, 155, 264, 246,  226, 395,  382,  362, 9,
    66,  30,   59,  56,  102, 185, 173,  265, 142, 253, 232, 400, 388, 378, 445,  16,  111,  54,   52,  100,
    184, 178,  160, 133, 257, 244, 228,  217, 385, 366, 715, 10,  98,  48,  91,   88,  165,  157,  148, 261,
    248, 407,  397, 372, 380, 889, 884,  8,   85,  84,  81,  159, 156, 143, 260,  249, 427,  401,  392, 383,
    727, 713,  708, 7,   154, 76,  73,   141, 131, 256, 245, 426, 406, 394, 384,  735, 359,  710,  352, 11,
    139, 129,  67,  125, 247, 233, 229,  219, 393, 743, 737, 720, 885, 882, 439,  4,   243,  120,  118, 115,
    227, 223,  396, 746, 742, 736, 721,  712, 706, 223, 436, 6,   202, 224, 222,  218, 216,  389,  386, 381,
    364, 888,  443, 707, 440, 437, 1728, 4,   747, 211, 210, 208, 370, 379, 734,  723, 714,  1735, 883, 877,
    876, 3459, 865, 2,   377, 369, 102,  187, 726, 722, 358, 711, 709, 866, 1734, 871, 3458, 870,  434, 0,
    12,  10,   7,   11,  10,  17,  11,   9,   13,  12,  10,  7,   5,   3,   1,    3,
};
// Row and column 15 have fairly short codes, as 15 here stands for every value from 15 up, with
// the excess following in the linbits.
constexpr uint8_t kLengths16[256] = {
    1,  4,  6,  8,  9,  9,  10, 10, 11, 11, 11, 12, 12, 12, 13, 9,  3,  4,  6,  7,  8,  9,  9,  9,  10, 10,
    10, 11, 12, 11, 12, 8,  6,  6,  7,  8,  9,  9,  10, 10, 11, 10, 11, 11, 11, 12, 12, 9,  8,  7,  8,  9,
    9,  10, 10, 10, 11, 11, 12, 12, 12, 13, 13, 10, 9,  8,  9,  9,  10, 10, 11, 11, 11, 12, 12, 12, 13, 13,
    13, 9,  9,  8,  9,  9,  10, 11, 11, 12, 11, 12, 12, 13, 13, 13, 14, 10, 10, 9,  9,  10, 11, 11, 11, 11,
    12, 12, 12, 12, 13, 13, 14, 10, 10, 9,  10, 10, 11, 11, 11, 12, 12, 13, 13, 13, 13, 15, 15, 10, 10, 10,
    10, 11, 11, 11, 12, 12, 13, 13, 13, 13, 14, 14, 14, 10, 11, 10, 10, 11, 11, 12, 12, 13, 13, 13, 13, 14,
    13, 14, 13, 11, 11, 11, 10, 11, 12, 12, 12, 12, 13, 14, 14, 14, 15, 15, 14, 10, 12, 11, 11, 11, 12, 12,
    13, 14, 14, 14, 14, 14, 14, 13, 14, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13, 15, 14, 14, 14, 14, 16, 11,
    14, 12, 12, 12, 13, 13, 14, 14, 14, 16, 15, 15, 15, 17, 15, 11, 13, 13, 11, 12, 14, 14, 13, 14, 14, 15,
    16, 15, 17, 15, 14, 11, 9,  8,  8,  9,  9,  10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 8,
};
// Table 24: 16 x 16 values.
constexpr uint16_t kCodes24[256] = {
    15,  13,  46,  80,  146,  262, 248, 434, 426, 669, 653, 649, 621, 517, 1032, 88,  14,  12,  21,  38,
    71,  130, 122, 216, 209,  198, 327, 345, 319, 297, 279, 42,  47,  22,  41,   74,  68,  128, 120, 221,
    207, 194, 182, 340, 315,  295, 541, 18,  81,  39,  75,  70,  134, 125, 116,  220, 204, 190, 178, 325,
    311, 293, 271, 16,  147,  72,  69,  135, 127, 118, 112, 210, 200, 188, 352,  323, 306, 285, 540, 14,
    263, 66,  129, 126, 119,  114, 214, 202, 192, 180, 341, 317, 301, 281, 262,  12,  249, 123, 121, 117,
    113, 215, 206, 195, 185,  347, 330, 308, 291, 272, 520, 10,  435, 115, 111,  109, 211, 203, 196, 187,
    353, 332, 313, 298, 283,  531, 381, 17,  427, 212, 208, 205, 201, 193, 186,  177, 169, 320, 303, 286,
    268, 514, 377, 16,  335,  199, 197, 191, 189, 181, 174, 333, 321, 305, 289,  275, 521, 379, 371, 11,
    668, 184, 183, 179, 175,  344, 331, 314, 304, 290, 277, 530, 383, 373, 366,  10,  652, 346, 171, 168,
    164, 318, 309, 299, 287,  276, 263, 513, 375, 368, 362, 6,   648, 322, 316,  312, 307, 302, 292, 284,
    269, 261, 512, 376, 370,  364, 359, 4,   620, 300, 296, 294, 288, 282, 273,  266, 515, 380, 374, 369,
    365, 361, 357, 2,   1033, 280, 278, 274, 267, 264, 259, 382, 378, 372, 367,  363, 360, 358, 356, 0,
    43,  20,  19,  17,  15,   13,  11,  9,   7,   6,   4,   7,   5,   3,   1,    3,
};
constexpr uint8_t kLengths24[256] = {
    4,  4,  6,  7,  8,  9,  9,  10, 10, 11, 11, 11, 11, 11, 12, 9,  4,  4,  5,  6,  7,  8,  8,  9,  9,  9,
    10, 10, 10, 10, 10, 8,  6,  5,  6,  7,  7,  8,  8,  9,  9,  9,  9,  10, 10, 10, 11, 7,  7,  6,  7,  7,
    8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 7,  8,  7,  7,  8,  8,  8,  8,  9,  9,  9,  10, 10, 10, 10,
    11, 7,  9,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 7,  9,  8,  8,  8,  8,  9,  9,  9,
    9,  10, 10, 10, 10, 10, 11, 7,  10, 8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11, 11, 8,  10, 9,
    9,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 11, 11, 8,  10, 9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10,
    11, 11, 11, 8,  11, 9,  9,  9,  9,  10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 8,  11, 10, 9,  9,  9,  10,
    10, 10, 10, 10, 10, 11, 11, 11, 11, 8,  11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 8,
    11, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 8,  12, 10, 10, 10, 10, 10, 10, 11, 11, 11,
    11, 11, 11, 11, 11, 8,  8,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  8,  8,  8,  8,  4,
};

// Count-1 table A by quadruple value vwxy; table B is the complement code of
// four bits.
constexpr uint16_t kCodesCount1A[16] = {1, 5, 4, 5, 6, 5, 4, 4, 7, 3, 6, 0, 7, 2, 3, 1};
// Value 15 takes the most bits: 6 for the code and 4 for the signs, 10 together.
// kMpegCount1LookupBits has to be at least that.
constexpr uint8_t kLengthsCount1A[16] = {1, 4, 4, 5, 4, 6, 5, 6, 4, 5, 5, 6, 5, 6, 6, 6};

// The two arrays run in parallel with size * size entries each; the first bit of a code is bit
// length - 1 of its word.
struct CodeBook {
  const uint16_t* codes;
  const uint8_t* lengths;
  int size;  // values per row
};

// Book and linbits of tables 0..31; tables 4 and 14 do not exist, table 0
// codes nothing.
struct TableUse {
  int book;  // index into the books below; -1 for none
  int linbits;
};

// Tables 16 to 23 share book 13 and tables 24 to 31 share book 14; within such a group they differ
// in linbits alone, so 15 big-value books serve the 32 table numbers.
constexpr TableUse kUses[32] = {{-1, 0}, {0, 0},  {1, 0},  {2, 0},  {-1, 0}, {3, 0},  {4, 0},   {5, 0},
                                {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0}, {-1, 0},  {12, 0},
                                {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 6}, {13, 8}, {13, 10}, {13, 13},
                                {14, 4}, {14, 5}, {14, 6}, {14, 7}, {14, 8}, {14, 9}, {14, 11}, {14, 13}};

// The order is fixed by the book numbers in kUses. The count-1 book must stay at index 15:
// buildTree knows it by that address, and mpegBuildHuffmanTables makes pair lookups for books 0 to
// 14 alone.
constexpr CodeBook kBooks[16] = {
    {kCodes1, kLengths1, 2},    {kCodes2, kLengths2, 3},
    {kCodes3, kLengths3, 3},    {kCodes5, kLengths5, 4},
    {kCodes6, kLengths6, 4},    {kCodes7, kLengths7, 6},
    {kCodes8, kLengths8, 6},    {kCodes9, kLengths9, 6},
    {kCodes10, kLengths10, 8},  {kCodes11, kLengths11, 8},
    {kCodes12, kLengths12, 8},  {kCodes13, kLengths13, 16},
    {kCodes15, kLengths15, 16}, {kCodes16, kLengths16, 16},
    {kCodes24, kLengths24, 16}, {kCodesCount1A, kLengthsCount1A, 4},
};

// Room for every tree: a tree of n leaves has n - 1 nodes of two children.
constexpr int kTreePoolPairs = 2048;
// The trees of the 16 books lie one after another here, two children per node. Their 1394 codes
// make 1378 nodes when no node lacks a child, within the 2048 on hand; a further book must keep
// the total inside the pool, as buildTree relies on that.
int16_t gTreePool[kTreePoolPairs * 2];
// Pairs taken so far, which is also where the next tree starts.
int gTreePairsUsed = 0;
int16_t gCount1BTree[15 * 2];

// Leaves are stored as -(value + 1); 0 marks a missing child.
int16_t* buildTree(const CodeBook& book) {
  // Child indices count from this tree's own root, not from the start of the pool. As no child
  // leads back to the root, index 0 is free to mean missing.
  int16_t* tree = gTreePool + gTreePairsUsed * 2;
  int used = 1;
  // The pool may still hold an earlier build, so the root and each new node are cleared before
  // use.
  tree[0] = tree[1] = 0;
  const int count = book.size * book.size;
  for (int i = 0; i < count; ++i) {
    const int x = i / book.size;
    const int y = i % book.size;
    // Count-1 books store the quadruple value directly.
    const int value = book.size == 4 && &book == &kBooks[15] ? i : (x << 4) | y;
    int node = 0;
    // The code is taken from its highest bit down, one tree level per bit. For a 19-bit code the
    // shift starts at 18, past the 16 stored bits, and yields the leading zeros.
    for (int bit = book.lengths[i] - 1; bit >= 0; --bit) {
      const int branch = (book.codes[i] >> bit) & 1;
      int16_t& child = tree[node * 2 + branch];
      if (bit == 0) {
        // The + 1 keeps value 0 apart from a missing child: the pair (0,0) is stored as -1, the
        // pair (1,0), value 16, as -17.
        child = int16_t(-(value + 1));
      } else {
        if (child == 0) {
          // A prefix met for the first time gets the next unused node; later codes with the same
          // prefix go through it.
          child = int16_t(used);
          tree[used * 2] = tree[used * 2 + 1] = 0;
          ++used;
        }
        node = child;
      }
    }
  }
  gTreePairsUsed += used;
  return tree;
}

void buildCount1B() {
  // Four-bit codes, value = 15 - code: a complete tree of 15 nodes.
  for (int node = 0; node < 7; ++node) {
    // The seven nodes of the upper three levels are numbered level by level, so the children of
    // node n are 2n + 1 and 2n + 2.
    gCount1BTree[node * 2] = int16_t(node * 2 + 1);
    gCount1BTree[node * 2 + 1] = int16_t(node * 2 + 2);
  }
  for (int node = 7; node < 15; ++node) {
    for (int branch = 0; branch < 2; ++branch) {
      // Nodes 7 to 14 stand for the first three bits 000 to 111, and the branch adds the fourth.
      // Node 9 with branch 1 is code 0101, or 5, so the leaf holds value 10 as -11.
      const int code = ((node - 7) << 1) | branch;
      gCount1BTree[node * 2 + branch] = int16_t(-((15 - code) + 1));
    }
  }
}

// Longer first tables resolve more codes in one lookup but take more cache.
constexpr int kMostRootBits = 10;
// The lookup tables of every book, first tables each followed by its second ones.
std::vector<uint32_t> gLookupPool;
// One table per count-1 code, A then B. An entry has the four value bits lowest, their signs in
// bits 4 to 7 and the length, signs included, from bit 8.
uint16_t gCount1Lookup[2][1 << kMpegCount1LookupBits];

// The depth of the deepest leaf below node (its children are at depth 1).
int depthBelow(const int16_t* tree, int node) {
  // A missing child adds nothing, so a node without children has depth 0. The recursion goes no
  // deeper than the longest code, 19 bits.
  int deepest = 0;
  for (int branch = 0; branch < 2; ++branch) {
    const int16_t child = tree[node * 2 + branch];
    const int depth = child > 0 ? 1 + depthBelow(tree, child) : child < 0 ? 1 : 0;
    deepest = depth > deepest ? depth : deepest;
  }
  return deepest;
}

// There are three outcomes: value >= 0 is a leaf; value -1 with a non-zero node means the code
// goes on past the bits given; value -1 with node 0 means no code begins so. The last two stay
// distinct as long as at least one bit is taken, because no child is the root.
struct Walk {
  int value;   // the leaf reached, -1 for none
  int length;  // bits taken to reach it
  int node;    // the node reached after every bit, when no leaf was
};

// Follows count bits of pattern (first bit highest) from node.
Walk walk(const int16_t* tree, int node, uint32_t pattern, int count) {
  for (int bit = 0; bit < count; ++bit) {
    const int16_t child = tree[node * 2 + int((pattern >> (count - 1 - bit)) & 1)];
    // Undoes the leaf storage: -17 gives value 16. Pattern bits after the leaf are ignored, which
    // lets a short code match in a wider table.
    if (child < 0) return {-child - 1, bit + 1, 0};
    if (child == 0) return {-1, 0, 0};
    node = child;
  }
  return {-1, 0, node};
}

// Packs a decoded pair into one word: the value in bits 0 to 7, the code length from bit 8, flags
// for non-zero y and x in bits 13 and 14, and from bit 16 the length with signs. Code lengths must
// stay below 32 to keep clear of bit 13; the longest is 19. Pair (1,0) of table 1, code length 2,
// gives 0x34210.
uint32_t pairEntry(int value, int length, bool escapes) {
  const int x = value >> 4;
  const int y = value & 15;
  // One sign bit follows in the stream for each value that is not 0. The linbits of an escape are
  // not counted here, so for an escaped pair the total falls short of its full size.
  const int total = length + (x != 0) + (y != 0);
  uint32_t entry = uint32_t(value) | uint32_t(length) << 8 | uint32_t(total) << 16;
  entry |= uint32_t(x != 0) << 14 | uint32_t(y != 0) << 13;
  // Tables 13 and 15 also code the value 15, but there it is a plain 15; the parameter keeps their
  // entries from being marked.
  if (escapes && (x == 15 || y == 15)) entry |= kMpegHuffmanEscape;
  return entry;
}

// Appends the lookup tables of a big-value book; returns the index of the
// first one and its width.
size_t buildLookup(const int16_t* tree, bool escapes, int* rootBits) {
  const int deepest = depthBelow(tree, 0);
  // A book whose longest code fits gets one table of just that width; table 1 gets 3 bits, 8
  // entries.
  const int bits = deepest < kMostRootBits ? deepest : kMostRootBits;
  *rootBits = bits;
  // Positions in the pool are kept as indices, because a resize can move the storage and would
  // leave a pointer dangling.
  const size_t root = gLookupPool.size();
  gLookupPool.resize(root + (size_t(1) << bits), 0);
  for (uint32_t pattern = 0; pattern < (1u << bits); ++pattern) {
    // A code shorter than the table's width fills each slot that begins with it: in table 1 the
    // code 1 takes patterns 4 to 7.
    const Walk first = walk(tree, 0, pattern, bits);
    if (first.value >= 0) {
      gLookupPool[root + pattern] = pairEntry(first.value, first.length, escapes);
      continue;
    }
    // The slot keeps the 0 from the resize, which no real entry can equal, since its length is at
    // least 1.
    if (first.node == 0) continue;  // no code starts so
    const int subBits = depthBelow(tree, first.node);
    const size_t sub = gLookupPool.size();
    // The link holds the second table's offset from the first one and, in the low 8 bits, its
    // width. In table 13 the prefix of ten zeros comes first, so its second table starts at offset
    // 1024 and is 19 - 10 = 9 bits wide.
    gLookupPool[root + pattern] = kMpegHuffmanSub | uint32_t(sub - root) << 8 | uint32_t(subBits);
    gLookupPool.resize(sub + (size_t(1) << subBits), 0);
    for (uint32_t rest = 0; rest < (1u << subBits); ++rest) {
      const Walk second = walk(tree, first.node, rest, subBits);
      // The stored length covers the whole code, the bits of the first table included: a 19-bit
      // code is entered with 10 + 9.
      if (second.value >= 0) gLookupPool[sub + rest] = pairEntry(second.value, bits + second.length, escapes);
    }
  }
  return root;
}

void buildCount1Lookup(const int16_t* tree, uint16_t* lookup) {
  constexpr int kBits = kMpegCount1LookupBits;
  for (uint32_t pattern = 0; pattern < (1u << kBits); ++pattern) {
    // No count-1 code is longer than 6 bits, so the six highest pattern bits settle the value.
    // What follows the code, within these six or below them, is read as signs afterwards.
    const Walk code = walk(tree, 0, pattern >> (kBits - 6), 6);
    if (code.value < 0) {
      lookup[pattern] = 0;
      continue;
    }
    int length = code.length;
    uint32_t signs = 0;
    // Signs follow the code for the non-zero values alone, highest value bit first, so the length
    // grows just for those. In table A the bits 0111 1 give value 8, signs 8 and length 5, the
    // entry 0x588.
    for (int k = 3; k >= 0; --k) {
      if (!((code.value >> k) & 1)) continue;
      signs |= ((pattern >> (kBits - 1 - length)) & 1) << k;
      ++length;
    }
    lookup[pattern] = uint16_t(uint32_t(code.value) | signs << 4 | uint32_t(length) << 8);
  }
}

}  // namespace

// The order matters: trees first, then the pair lookups walked from them, and the table pointers
// once the pool has its final size. The result points into storage of this file, and a further run
// rewrites that storage under pointers handed out before.
void mpegBuildHuffmanTables(MpegTables& tables) {
  gTreePairsUsed = 0;
  const int16_t* trees[16];
  for (int b = 0; b < 16; ++b) trees[b] = buildTree(kBooks[b]);
  // Books 13 and 14 serve only the tables with linbits: their value 15 is an escape.
  size_t lookups[15];
  int rootBits[15];
  gLookupPool.clear();
  for (int b = 0; b < 15; ++b) lookups[b] = buildLookup(trees[b], b >= 13, &rootBits[b]);
  // Tables 0, 4 and 14 have no book and get null pointers and width 0, so a table number has to be
  // tested before its pointers are followed. Tables of one book share its tree and lookup.
  for (int t = 0; t < 32; ++t) {
    const int book = kUses[t].book;
    tables.huffman[t].tree = book < 0 ? nullptr : trees[book];
    // An address in the pool is first taken here; it holds because nothing is appended after the
    // loop above.
    tables.huffman[t].lookup = book < 0 ? nullptr : gLookupPool.data() + lookups[book];
    tables.huffman[t].rootBits = book < 0 ? 0 : rootBits[book];
    tables.huffman[t].linbits = kUses[t].linbits;
  }
  // Has to come before the loop below, which walks this tree to fill the second count-1 lookup.
  buildCount1B();
  tables.count1Tree[0] = trees[15];
  tables.count1Tree[1] = gCount1BTree;
  for (int t = 0; t < 2; ++t) {
    buildCount1Lookup(tables.count1Tree[t], gCount1Lookup[t]);
    tables.count1Lookup[t] = gCount1Lookup[t];
  }
}

}  // namespace TUNE
