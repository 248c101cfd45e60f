/*
 * Checks percent-encoding of single values, the joining of key and value pairs into a form body,
 * and the complete form built for a UA event. The three build on each other: the event form shows
 * the same key order and value escaping as the two lower-level tests.
 */
#include "form_encoding.h"

#include <gtest/gtest.h>

#include <ostream>

#include "ua_event_form.h"

namespace {

struct EncodingCase {
  const char* name;
  std::string value;
  std::string encoded;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class PercentEncoding : public testing::TestWithParam<EncodingCase> {};

// Works byte by byte: "\xC3\xA9" becomes "%C3%A9" whatever character it spells, and a lone FF is
// escaped rather than refused. Hex digits are upper case, and a space is "%20", not "+".
TEST_P(PercentEncoding, EscapesEveryByteButTheUnreservedOnes) {
  EXPECT_EQ(Zv::percentEncode(GetParam().value), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PercentEncoding,
    testing::Values(
        EncodingCase{"Empty", "", ""},
        EncodingCase{"LettersAndDigits", "AZaz09", "AZaz09"},
        EncodingCase{"UnreservedMarks", "!'()*-._~", "!'()*-._~"},
        EncodingCase{"SpaceAndFormDelimiters", "a b&c=d+e", "a%20b%26c%3Dd%2Be"},
        EncodingCase{"SlashQuestionPercentHash", "/?%#", "%2F%3F%25%23"},
        EncodingCase{"UpperCaseHexForHighBytes", "\xC3\xA9\xFF", "%C3%A9%FF"},
        EncodingCase{"ControlBytesAndNul", std::string("\n\t\0", 3), "%0A%09%00"},
        EncodingCase{"OtherAsciiPunctuation", "\"$,:;<>@[\\]^`{|}", "%22%24%2C%3A%3B%3C%3E%40%5B%5C%5D%5E%60%7B%7C%7D"}),
    [](const auto& info) { return info.param.name; });

TEST(EncodeForm, WritesKeysInAscendingOrderAndEncodesOnlyValues) {
  // The order is by byte value, so the upper-case "M" comes before "a_b" and "z". Keys are written
  // as they are, so they must not need escaping.
  EXPECT_EQ(Zv::encodeForm({{"z", "1"}, {"a_b", "x y"}, {"M", "é"}}), "M=%C3%A9&a_b=x%20y&z=1");
  EXPECT_EQ(Zv::encodeForm({}), "");
}

struct FormCase {
  const char* name;
  Zv::UAEvent event;
  std::string form;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class UAEventFormTest : public testing::TestWithParam<FormCase> {};

// "el" and "ev" appear only if the event has both a label and a value; with just one of them the
// form equals that of a plain event.
TEST_P(UAEventFormTest, CarriesLabelAndValueOnlyTogether) {
  // The client id, property id and cache-buster are fixed arguments, so the whole form can be
  // compared as one string. They return as "cid", "tid" and "z"; "t" and "v" are the same for
  // every event here.
  EXPECT_EQ(Zv::uaEventForm(GetParam().event, "0123456789ABCDEF0123456789ABCDEF", "UA-1234-5", 4711), GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(
    Events, UAEventFormTest,
    testing::Values(
        FormCase{"PlainEvent", {.category = "sync", .action = "start"},
                 "cid=0123456789ABCDEF0123456789ABCDEF&ea=start&ec=sync&t=event&tid=UA-1234-5&v=1&z=4711"},
        FormCase{"LabelAndValue", {.category = "export", .action = "zva_file_size", .label = "10", .value = "6"},
                 "cid=0123456789ABCDEF0123456789ABCDEF&ea=zva_file_size&ec=export&el=10&ev=6&t=event&tid=UA-1234-5&v=1&z=4711"},
        FormCase{"LabelWithoutValue", {.category = "sync", .action = "a", .label = "5"},
                 "cid=0123456789ABCDEF0123456789ABCDEF&ea=a&ec=sync&t=event&tid=UA-1234-5&v=1&z=4711"},
        FormCase{"ValueWithoutLabel", {.category = "sync", .action = "a", .value = "5"},
                 "cid=0123456789ABCDEF0123456789ABCDEF&ea=a&ec=sync&t=event&tid=UA-1234-5&v=1&z=4711"},
        FormCase{"EncodedTexts", {.category = "sync&x", .action = "zva all", .label = "a=b", .value = "1 2"},
                 "cid=0123456789ABCDEF0123456789ABCDEF&ea=zva%20all&ec=sync%26x&el=a%3Db&ev=1%202&t=event&tid=UA-1234-5&v=1&z=4711"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
