/*
 * Converts a C record to JSON text and back through kinfo tables, which give each field's key,
 * type, offset and size. Most tests parse a short text into a copy of a known record and compare
 * fields, or the whole record with memcmp, to see what was written and what was left alone. A bad
 * value inside a section costs just that value, while unparsable text or a section of the wrong
 * kind rejects the whole text. The closing tests use faulty tables instead of faulty text.
 */
#include "kinfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct inner {
  int32_t a;
  char name[8];
};

// Has a field for each supported kind. The field untouched has no row in the table, so neither
// direction may carry it.
struct sample {
  uint8_t u8;
  uint16_t u16;
  int32_t i32;
  float f;
  double d;
  char nvr_ip[32];
  inner in;
  int32_t arr[5];
  inner objs[2];
  uint16_t shorts[3];
  int32_t untouched;
};

// KINFO_END has a null key, which is what stops a walk over the rows. This table stands first
// because sample_kinfo points to it.
const kinfo inner_kinfo[] = {
    KINFO_INT(inner, a, "a"),
    KINFO_STR(inner, name, "name"),
    KINFO_END,
};

const kinfo sample_kinfo[] = {
    KINFO_U8(sample, u8, "u8"),
    KINFO_U16(sample, u16, "u16"),
    KINFO_INT(sample, i32, "i32"),
    KINFO_FLOAT(sample, f, "f"),
    KINFO_DOUBLE(sample, d, "d"),
    KINFO_STR(sample, nvr_ip, "nvr_ip"),
    KINFO_OBJ(sample, in, "in", inner_kinfo),
    KINFO_ARR(sample, arr, "arr", KINFO_TYPE_INT, nullptr),
    KINFO_ARR(sample, objs, "objs", KINFO_TYPE_OBJECT, inner_kinfo),
    KINFO_ARR(sample, shorts, "shorts", KINFO_TYPE_U16, nullptr),
    KINFO_END,
};

// Owns the string returned by cjson_object2string, which must be released with free. A null result
// reads as "". Keep it in one place: a copy would free the same text twice.
struct Text {
  char *p;
  explicit Text(char *t) : p(t) {}
  ~Text() { std::free(p); }
  std::string str() const { return p != nullptr ? p : ""; }
};

sample filled() {
  sample s{};
  s.u8 = 200;
  s.u16 = 60000;
  s.i32 = 123456;
  s.f = 1.5f;
  s.d = -2.25;
  std::strcpy(s.nvr_ip, "192.168.0.120");
  s.in.a = 7;
  std::strcpy(s.in.name, "abc");
  // Gives -20, -10, 0, 10, 20; later tests rely on these as the values that survive.
  for (int i = 0; i < 5; ++i) s.arr[i] = i * 10 - 20;
  s.objs[0] = {1, "x"};
  s.objs[1] = {2, "yy"};
  s.shorts[0] = 1;
  s.shorts[1] = 65535;
  s.shorts[2] = 3;
  s.untouched = 99;
  return s;
}

// Takes start by value, so the caller's record stays as the reference while the parsed copy is
// returned. A refused text is recorded as a failure, but the test goes on.
sample parsed(const char *text, sample start = sample{}) {
  EXPECT_NE(cjson_string2object(sample_kinfo, text, &start), nullptr) << text;
  return start;
}

TEST(Kinfo, TablesOfThisTestAreSound) {
  EXPECT_EQ(kinfo_table_check(sample_kinfo), 0);
  EXPECT_EQ(kinfo_table_check(inner_kinfo), 0);
}

TEST(Kinfo, PrintThenParseGivesBackTheRecord) {
  const sample s = filled();
  Text t(cjson_object2string(sample_kinfo, &s));
  ASSERT_NE(t.p, nullptr);
  EXPECT_NE(t.str().find('\n'), std::string::npos) << "formatted, multi-line text expected";
  sample back{};
  // The text does not carry this field, so it is set by hand for the memcmp below to match.
  back.untouched = 99;
  ASSERT_EQ(cjson_string2object(sample_kinfo, t.p, &back), &back);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0) << t.str();
}

TEST(Kinfo, MembersAreWrittenInTableOrder) {
  const sample s = filled();
  Text t(cjson_object2string(sample_kinfo, &s));
  const std::string text = t.str();
  size_t last = 0;
  for (const kinfo *row = sample_kinfo; row->key != nullptr; ++row) {
    // Searching with the quotes included finds whole member names, not letters inside other keys.
    const size_t at = text.find("\"" + std::string(row->key) + "\"");
    ASSERT_NE(at, std::string::npos) << row->key;
    EXPECT_GT(at, last) << row->key;
    last = at;
  }
}

TEST(Kinfo, NegativeIntFieldIsWrittenUnsignedAndReadsBack) {
  for (int32_t v : {-1, -18000, INT32_MIN, INT32_MAX, 0}) {
    sample s{};
    s.i32 = v;
    s.arr[0] = v;
    Text t(cjson_object2string(sample_kinfo, &s));
    const std::string text = t.str();
    // For -1 the field prints as 4294967295 and for -18000 as 4294949296; parsing wraps them back
    // to the negative value.
    const std::string field = "\"i32\":\t" + std::to_string(static_cast<uint32_t>(v));
    EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
    // Array elements print signed.
    const std::string elem = "\"arr\":\t[" + std::to_string(v);
    EXPECT_NE(text.find(elem), std::string::npos) << elem << " in " << text;
    const sample back = parsed(t.p);
    EXPECT_EQ(back.i32, v);
    EXPECT_EQ(back.arr[0], v);
  }
}

// Fractions are cut off and the rest wraps: 300 - 256 = 44, 70000 - 65536 = 4464, 4294967301 -
// 4294967296 = 5, and 7.9 becomes 7. The 1e300 row gives 0 in a uint8_t because so large a double
// is a multiple of 256.
TEST(Kinfo, NumbersAreTakenModuloTheFieldWidth) {
  struct Case {
    const char *text;
    uint8_t u8;
    uint16_t u16;
    int32_t i32;
  } cases[] = {
      {R"({"u8": 300, "u16": 70000, "i32": 4294967301})", 44, 4464, 5},
      {R"({"u8": -1, "u16": -1, "i32": -1})", 255, 65535, -1},
      {R"({"u8": 7.9, "u16": 65535, "i32": 2147483648})", 7, 65535, INT32_MIN},
      {R"({"u8": 0, "u16": 0, "i32": -4294967297})", 0, 0, -1},
      {R"({"u8": 1e300, "u16": 2, "i32": 1e20})", 0, 2, 1661992960},
  };
  for (const auto &c : cases) {
    const sample s = parsed(c.text);
    EXPECT_EQ(s.u8, c.u8) << c.text;
    EXPECT_EQ(s.u16, c.u16) << c.text;
    EXPECT_EQ(s.i32, c.i32) << c.text;
  }
}

TEST(Kinfo, MemberNamesIgnoreLetterCase) {
  const sample s = parsed(R"({"NVR_IP": "10.0.0.2", "IN": {"A": 5}})");
  EXPECT_STREQ(s.nvr_ip, "10.0.0.2");
  EXPECT_EQ(s.in.a, 5);
}

TEST(Kinfo, LongStringsAreCutToTheField) {
  const std::string forty(40, 'q');
  const sample s = parsed((R"({"nvr_ip": ")" + forty + R"(", "in": {"name": "abcdefghij"}})").c_str());
  // The last byte is kept for the terminating zero, so 32 bytes hold 31 characters and the 8-byte
  // name holds 7.
  EXPECT_EQ(std::string(s.nvr_ip), forty.substr(0, 31));
  EXPECT_STREQ(s.in.name, "abcdefg");
}

TEST(Kinfo, UnterminatedStringFieldIsPrintedWithinItsSize) {
  sample s = filled();
  // Fills all eight bytes, so printing has to stop at the size in the row and cannot look for the
  // end of the string.
  std::memset(s.in.name, 'z', sizeof s.in.name);  // no terminating zero
  Text t(cjson_object2string(sample_kinfo, &s));
  EXPECT_NE(t.str().find("\"zzzzzzzz\""), std::string::npos) << t.str();
}

TEST(Kinfo, ArraysLongerOrShorterThanTheField) {
  sample start = filled();
  // Elements 6 and 7 have no slot and are dropped; objs lies right behind arr in the record, so a
  // write past the end would show up there.
  const sample longer = parsed(R"({"arr": [1, 2, 3, 4, 5, 6, 7]})", start);
  EXPECT_EQ(std::vector<int32_t>(longer.arr, longer.arr + 5), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(longer.objs[0].a, 1) << "the array beyond arr must not be written";

  const sample shorter = parsed(R"({"arr": [8, 9], "objs": [{"a": 40}]})", start);
  // Only the first two elements are replaced; 0, 10 and 20 are what filled() put there.
  EXPECT_EQ(std::vector<int32_t>(shorter.arr, shorter.arr + 5), (std::vector<int32_t>{8, 9, 0, 10, 20}));
  EXPECT_EQ(shorter.objs[0].a, 40);
  EXPECT_STREQ(shorter.objs[0].name, "x") << "member missing from the element keeps its value";
  EXPECT_EQ(shorter.objs[1].a, 2);
}

// These texts are still accepted, since parsed expects a non-null result. In the third one the
// sections are arrays as required and only their elements have the wrong kind, so each element is
// skipped alone.
TEST(Kinfo, WrongJsonKindsLeaveTheFieldUnchanged) {
  const sample start = filled();
  const char *cases[] = {
      R"({"i32": "12", "u8": true, "u16": null, "f": [1], "d": {}})",
      R"({"nvr_ip": 5, "in": {"name": ["x"]}})",
      R"({"arr": ["1", null, {}], "objs": [5, [1], "s"], "shorts": [true, false, "3"]})",
  };
  for (const char *text : cases) {
    const sample s = parsed(text, start);
    EXPECT_EQ(std::memcmp(&s, &start, sizeof s), 0) << text;
  }
}

// A section (a top-level object or array) of another JSON kind means the text
// is not this record's: nothing of it is taken, not even its good members, so
// a parameter file of that shape counts as broken.
TEST(Kinfo, SectionOfAnotherKindMakesTheTextUnusable) {
  const sample start = filled();
  // Where a good member stands beside the bad section, as i32 does in the second text, it must
  // keep its old value: 123456, not 5. That text also shows that a section is recognised whatever
  // its letter case.
  const char *cases[] = {
      R"({"in": 3})",
      R"({"IN": "x", "i32": 5})",
      R"({"in": null})",
      R"({"in": [], "nvr_ip": "10.0.0.9"})",
      R"({"arr": {"a": 1}})",
      R"({"objs": "no"})",
      R"({"shorts": 7})",
  };
  for (const char *text : cases) {
    sample s = start;
    EXPECT_EQ(cjson_string2object(sample_kinfo, text, &s), nullptr) << text;
    EXPECT_EQ(std::memcmp(&s, &start, sizeof s), 0) << text;
  }
  // Empty sections and absent ones are fine.
  const sample s = parsed(R"({"in": {}, "arr": [], "objs": [{}], "i32": 4})", start);
  EXPECT_EQ(s.i32, 4);
  EXPECT_EQ(s.in.a, start.in.a);
}

// A number its field cannot hold as a number is taken as absent: the field
// keeps its value, and the record prints again as numbers (never null).
TEST(Kinfo, NumberBeyondTheFieldsRangeKeepsTheField) {
  const sample start = filled();
  // The limit is that of the field's own type: 3e38 fits a float, while 1e300 fits only a double.
  // 1e400 is beyond a double too, so even i32 keeps its value, unlike 1e20 above, which is finite
  // and wraps. A number too small for a float, 1e-50, is not out of range and is stored as 0.
  struct Case {
    const char *text;
    float f;
    double d;
    int32_t i32;
    int32_t arr0;
  } cases[] = {
      {R"({"f": 1e300})", 1.5f, -2.25, 123456, -20},
      {R"({"f": -1e39, "d": 1e400})", 1.5f, -2.25, 123456, -20},
      {R"({"d": -1e400, "i32": 1e400, "arr": [1e999]})", 1.5f, -2.25, 123456, -20},
      {R"({"f": 3e38, "d": 1e300})", 3e38f, 1e300, 123456, -20},
      {R"({"f": 1e-50})", 0.0f, -2.25, 123456, -20},
  };
  for (const auto &c : cases) {
    const sample s = parsed(c.text, start);
    EXPECT_EQ(s.f, c.f) << c.text;
    EXPECT_EQ(s.d, c.d) << c.text;
    EXPECT_EQ(s.i32, c.i32) << c.text;
    EXPECT_EQ(s.arr[0], c.arr0) << c.text;
    Text t(cjson_object2string(sample_kinfo, &s));
    EXPECT_EQ(t.str().find("null"), std::string::npos) << t.str();
  }
}

TEST(Kinfo, BadTextLeavesTheRecordUntouched) {
  const sample start = filled();
  // The last four are valid JSON but not objects, and are refused like broken text. In the
  // unclosed object i32 is readable, yet it must not be taken.
  const char *cases[] = {"", "not json", R"({"i32": 5)", R"({"i32": 5,})", "[1, 2]", "42", "null", R"("text")"};
  for (const char *text : cases) {
    sample s = start;
    EXPECT_EQ(cjson_string2object(sample_kinfo, text, &s), nullptr) << text;
    EXPECT_EQ(std::memcmp(&s, &start, sizeof s), 0) << text;
  }
  sample s = start;
  EXPECT_EQ(cjson_string2object(sample_kinfo, nullptr, &s), nullptr);
  EXPECT_EQ(cjson_string2object(nullptr, "{}", &s), nullptr);
  EXPECT_EQ(cjson_object2string(sample_kinfo, nullptr), nullptr);
}

TEST(Kinfo, NullRecordIsAllocated) {
  void *p = cjson_string2object(sample_kinfo, R"({"i32": 77, "nvr_ip": "a"})", nullptr);
  ASSERT_NE(p, nullptr);
  // The parser allocated this record, so ownership passes to the caller, who releases it with
  // free.
  std::unique_ptr<sample, decltype(&std::free)> s(static_cast<sample *>(p), &std::free);
  EXPECT_EQ(s->i32, 77);
  EXPECT_STREQ(s->nvr_ip, "a");
}

struct odd {
  int32_t a;
  int32_t b[2];
  inner c[1];
  int32_t d;
};

TEST(Kinfo, UnsupportedRowsAreSkippedWithTheirMessages) {
  // One sound row followed by three that cannot be handled: an array of strings, an array of
  // objects without a sub table, and the unknown type 42. They are passed over in both directions
  // while "a" keeps working.
  const kinfo table[] = {
      KINFO_INT(odd, a, "a"),
      KINFO_ARR(odd, b, "b", KINFO_TYPE_STRING, nullptr),
      KINFO_ARR(odd, c, "c", KINFO_TYPE_OBJECT, nullptr),
      kinfo{sizeof(odd), 42, "d", offsetof(odd, d), 4, nullptr, 0, 0},
      KINFO_END,
  };
  odd o{1, {2, 3}, {{4, "n"}}, 5};
  testing::internal::CaptureStdout();
  Text t(cjson_object2string(table, &o));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" 6 Not Support\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: kinfo[i].sub_key should not be NULL"), std::string::npos) << out;
  const std::string text = t.str();
  EXPECT_NE(text.find("\"a\""), std::string::npos);
  for (const char *skipped : {"\"b\"", "\"c\"", "\"d\""}) EXPECT_EQ(text.find(skipped), std::string::npos) << skipped;

  testing::internal::CaptureStdout();
  // Skipped rows do not fail the call: it returns the record with a changed to 9 and the other
  // three fields as they were.
  ASSERT_NE(cjson_string2object(table, R"({"a": 9, "b": [7, 7], "c": [{"a": 8}], "d": 6})", &o), nullptr);
  const std::string out2 = testing::internal::GetCapturedStdout();
  EXPECT_NE(out2.find(" 6 Not Support\n"), std::string::npos) << out2;
  EXPECT_EQ(o.a, 9);
  EXPECT_EQ(o.b[0], 2);
  EXPECT_EQ(o.c[0].a, 4);
  EXPECT_EQ(o.d, 5);
}

TEST(Kinfo, TableCheckFindsRowsThatDoNotFitTheRecord) {
  // The field starts at 6 and is 4 bytes long, so it ends at 10 in a record of 8.
  const kinfo outside[] = {kinfo{8, KINFO_TYPE_INT, "x", 6, 4, nullptr, 0, 0}, KINFO_END};
  // Three ints need 12 bytes, but b has 8.
  const kinfo wrong_count[] = {kinfo{sizeof(odd), KINFO_TYPE_ARRAY, "b", offsetof(odd, b), 8, nullptr, 3,
                                     KINFO_TYPE_INT},
                               KINFO_END};
  // The sub table describes a sample, while the field in is an inner.
  const kinfo wrong_sub[] = {KINFO_OBJ(sample, in, "in", sample_kinfo), KINFO_END};
  // Stderr is captured and dropped, so the expected complaints stay out of the test output; only
  // the -1 results are checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(kinfo_table_check(outside), -1);
  EXPECT_EQ(kinfo_table_check(wrong_count), -1);
  EXPECT_EQ(kinfo_table_check(wrong_sub), -1);
  testing::internal::GetCapturedStderr();
}

}  // namespace
