// The process entry, built apart from the platform library (platform_entry)
// so that programs with an entry of their own can link the platform.
#include <clocale>

#include "platform/kd_platform.h"

int main(int argc, char** argv) {
  // UTF-8 character handling for names in archives and the wide-character
  // classes.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return platformMain(argc, argv);
}
