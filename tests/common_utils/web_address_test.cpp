/*
 * Checks which texts Zv::isSafeWebAddress accepts, one table row at a time: http and https
 * addresses with a host, up to a fixed length, and without blanks or control characters.
 */
#include "web_address.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct AddressCase {
  const char* name;
  std::string address;
  bool accepted;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base class; it only gives the table its suite name.
class SafeWebAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(SafeWebAddress, AcceptsOnlyBoundedHttpAndHttpsPages) {
  EXPECT_EQ(Zv::isSafeWebAddress(GetParam().address), GetParam().accepted) << GetParam().address;
}

// The fixed part is 20 characters long, so the whole is exactly kMaxWebAddressLength. One more "a"
// makes the row that must fail.
const std::string kLongest = "https://example.com/" + std::string(Zv::kMaxWebAddressLength - 20, 'a');

INSTANTIATE_TEST_SUITE_P(
    Addresses, SafeWebAddress,
    testing::Values(
        AddressCase{"Https", "https://www.example.com/download?v=3.1#top", true},
        AddressCase{"Http", "http://example.com", true},
        AddressCase{"UpperCaseScheme", "HTTPS://example.com/", true},
        AddressCase{"HostAndPort", "https://127.0.0.1:8443/x", true},
        AddressCase{"LongestAllowed", kLongest, true},
        AddressCase{"OneByteTooLong", kLongest + "a", false},
        AddressCase{"Empty", "", false},
        AddressCase{"FileScheme", "file:///C:/Windows/System32/calc.exe", false},
        AddressCase{"CustomScheme", "ms-settings:privacy", false},
        AddressCase{"JavaScript", "javascript:alert(1)", false},
        AddressCase{"LocalProgram", "C:\\Windows\\System32\\calc.exe", false},
        AddressCase{"SchemeOnly", "https://", false},
        AddressCase{"NoHost", "https:///etc/passwd", false},
        AddressCase{"MissingSlashes", "https:example.com", false},
        AddressCase{"LeadingSpace", " https://example.com", false},
        AddressCase{"InnerSpace", "https://example.com/a b", false},
        AddressCase{"LineBreak", "https://example.com/\r\nx", false},
        AddressCase{"Tab", "https://example.com/\tx", false},
        AddressCase{"Nul", std::string("https://example.com/\0x", 23), false},
        AddressCase{"Delete", "https://example.com/\x7F", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
