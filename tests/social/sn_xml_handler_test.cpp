// REST answers into values, and the network's error answers into errors.
#include <gtest/gtest.h>

#include <string>

#include "social/sn_request.h"
#include "social/sn_xml_handler.h"

namespace {

using social::SNValue;

// A failed parse is only recorded here, because the ASSERT macros need a function returning void.
// The caller goes on with whatever rootObject() holds.
SNValue parsed(const std::string& xml) {
  social::SNXMLHandler handler;
  EXPECT_TRUE(handler.parse(xml)) << xml;
  return handler.rootObject();
}

TEST(SNXMLHandler, ListsDictionariesTextAndEmptyElements) {
  // The root element's own name does not show in the result, so "users" is looked up directly on
  // root. The line breaks and indents between elements are all-blank text and must leave no trace.
  const SNValue root = parsed(
      "<?xml version=\"1.0\"?>\n<users_getInfo_response>\n"
      "  <users list=\"true\">\n"
      "    <user><uid>1</uid><name>Ann</name></user>\n"
      "    <user><uid>2</uid><name>Bo</name></user>\n"
      "  </users>\n"
      "  <ids list=\"true\"><id>7</id></ids>\n"
      "  <nothing/>\n"
      "  <count> 2 </count>\n"
      "</users_getInfo_response>");
  ASSERT_TRUE(root.isDictionary());
  const SNValue* users = root.find("users");
  ASSERT_TRUE(users && users->isArray());
  // This has to stop the test, since the next lines index items[1] and items[0].
  ASSERT_EQ(users->items.size(), 2u);
  EXPECT_EQ(users->items[1].textOf("name"), "Bo");
  EXPECT_EQ(users->items[0].textOf("uid"), "1");
  const SNValue* ids = root.find("ids");
  ASSERT_TRUE(ids && ids->isArray() && ids->items.size() == 1);
  EXPECT_EQ(ids->items[0].textOf("id"), "7") << "text inside a list becomes a one-entry dictionary";
  const SNValue* nothing = root.find("nothing");
  ASSERT_NE(nothing, nullptr);
  EXPECT_TRUE(nothing->isNull());
  EXPECT_EQ(root.textOf("count"), " 2 ") << "text is kept as sent, only all-blank text is dropped";
}

TEST(SNXMLHandler, BrokenOrHostileAnswersAreErrors) {
  std::string deep;
  // Each pass wraps one more element around the text, so the nesting ends exactly one level past
  // the limit.
  for (int i = 0; i < social::SNXMLHandler::kMaxDepth + 1; ++i) deep = "<a>" + deep + "</a>";
  // Each entity from b to h repeats the one before it ten times. Starting from the 10 characters
  // of a, h would expand to 10^8 characters, and the body asks for it three times.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]><r>&h;&h;&h;</r>";
  // In order: mismatched tags, empty input, plain text, bytes that never occur in UTF-8, nesting
  // that is too deep, and runaway entity expansion.
  for (const std::string& xml : {std::string("<open><unclosed></open>"), std::string(""),
                                 std::string("not xml at all"), std::string("<a>\xff\xfe</a>"), deep, laughs}) {
    // A new handler for each input keeps an earlier description from satisfying the check below.
    social::SNXMLHandler handler;
    EXPECT_FALSE(handler.parse(xml)) << xml.substr(0, 40);
    EXPECT_FALSE(handler.parseError().description.empty());
  }
}

TEST(SNRequest, AnErrorAnswerBecomesTheNetworksError) {
  SNValue result;
  social::SNError error;
  EXPECT_FALSE(social::SNRequest::parseXMLResponse(
      "<error_response><error_code>102</error_code><error_msg>Session key invalid</error_msg>"
      "<request_args list=\"true\"><arg><key>method</key><value>x</value></arg></request_args>"
      "</error_response>",
      "rest.example", result, error));
  EXPECT_EQ(error.domain, "rest.example");
  EXPECT_EQ(error.code, 102);
  EXPECT_EQ(error.description, "Session key invalid");
  ASSERT_TRUE(error.requestArgs.isArray());
  EXPECT_EQ(error.requestArgs.items.at(0).textOf("key"), "method");

  // The error still holds the first answer's values here, so only the return value and the result
  // are checked.
  EXPECT_TRUE(social::SNRequest::parseXMLResponse("<ok_response>1</ok_response>", "h", result, error));
  EXPECT_EQ(result.text, "1");
}

}  // namespace
