// The social network's REST answers: XML into values, error answers into errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kd_platform.h"
#include "social/sn_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  social::SNValue result;
  social::SNError error;
  social::SNRequest::parseXMLResponse(std::string(reinterpret_cast<const char*>(data), size), "rest.example",
                                      result, error);
  return 0;
}
