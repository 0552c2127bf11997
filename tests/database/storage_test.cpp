// The database's storage pieces: schema reader, key values, bit sets, delimited fields and the
// reserved words.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "database/db_schema.h"
#include "database/delimited_fields.h"
#include "database/key_values.h"
#include "database/record_bits.h"
#include "database/reserved_words.h"

namespace {

// Checks the pieces that records are stored and found with, mostly by running tables of inputs
// against exact answers. Schema text becomes numbered fields, text values become index keys, sets
// of record numbers are combined and walked, and delimited lines are split and written. The record
// sets are also put through random changes beside a plain list of flags, which serves as the
// model. Apart from the reserved word tests, which free the values they make, the cases build
// plain local objects and share no state.
struct SchemaCase {
  const char* what;
  std::string text;
  const char* error;  // nullptr: accepted
};

TEST(Schema, AcceptsOrRefusesEachLineWithItsMessage) {
  // Nine characters, 2490 blanks and the newline come to 2500, which is already refused.
  const std::string long_line = "A,STR,Y,5" + std::string(2490, ' ') + "\n";
  std::string many;
  // The built-in RECORD field counts towards the maximum of 250, so these 250 lines ask for 251
  // fields.
  for (int i = 0; i < 250; ++i) many += "F" + std::to_string(i) + ",INT,N,1\n";
  // Messages are compared whole, so their wording is part of what is tested. Names are upper-cased
  // before they are checked, which is why "count" is reported as COUNT and "a" collides with "A".
  const SchemaCase cases[] = {
      {"plain", "CITY,STR,Y,20\n", nullptr},
      {"blanks and case", "city , str , y , 20\n", nullptr},
      {"quoted group list", "A,STR,N,3\nB,INT,N,2\nG,GRP,\"A,B\"\n", nullptr},
      {"blank group list", "A,STR,N,3\nB,INT,N,2\nG,GRP,A B\n", nullptr},
      {"RECORD in a group", "G,GRP,RECORD\n", nullptr},
      {"CR LF lines", "A,STR,Y,5\r\nB,DOL,N,8\r\n", nullptr},
      {"trailing comma", "A,STR,Y,5,\n", nullptr},
      {"39-character name", std::string(39, 'X') + ",STR,Y,5\n", nullptr},
      {"40-character name", std::string(40, 'X') + ",STR,Y,5\n",
       "db configuration file line 1 name more than 39 characters long"},
      {"group list with commas", "A,STR,N,3\nB,INT,N,2\nG,GRP,A,B\n",
       "too many fields on line 3 in db configuration file"},
      {"digit first", "1ABC,STR,Y,5\n", "Field name \"1ABC\" must start with letter (A-Z) or \"_\""},
      {"bad character", "A-B,STR,Y,5\n", "Illegal Field name: \"A-B\""},
      {"reserved word", "count,INT,N,3\n", "Field cannot be reserved word \"COUNT\" in db configuration file"},
      {"RECORD", "record,INT,N,3\n", "Field cannot be named \"RECORD\" in db configuration file"},
      {"duplicate", "A,STR,Y,5\na,INT,N,2\n", "Duplicate fieldname \"A\" in db configuration file"},
      {"unknown type", "CITY,XYZ,Y,5\n", "db configuration file line 1 unknown type XYZ"},
      {"no type", "CITY\n", "too few fields on line 1 in db configuration file"},
      {"no width", "CITY,STR,Y\n", "too few fields on line 1 in db configuration file"},
      {"letters in width", "CITY,STR,Y,2x\n", "Non-numeric character in field length in db configuration file line 1"},
      {"width 0", "CITY,STR,Y,0\n", "error(14) reading input file: db.db"},
      {"empty width", "CITY,STR,Y, \n", "error(14) reading input file: db.db"},
      {"record too long", "A,STR,N,60000\nB,STR,N,39989\n",
       "total record length in db configuration file is more than maximum(100000)"},
      {"unknown member", "G,GRP,ZIP\n", "IDX component field name ZIP not found conf file."},
      {"group in group", "A,STR,N,3\nG,GRP,A\nH,GRP,G\n", "GRP field cannot be used in another GRP field"},
      {"blank line", "A,STR,Y,5\n\n", "Field name \"\" must start with letter (A-Z) or \"_\""},
      {"long line", long_line, "db configuration file line 1 more than 2500 characters long"},
      {"too many fields", many, "db configuration file has too many fields (max 250)"},
  };
  // Each case gets a fresh schema and error holder, so neither a field nor a message of an earlier
  // case can decide a later one.
  for (const auto& c : cases) {
    Schema schema;
    Errors errors;
    bool ok = ParseSchema(errors, "db", c.text, &schema);
    if (c.error) {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(errors.errmsg, c.error) << c.what;
    } else {
      EXPECT_TRUE(ok) << c.what << ": " << errors.errmsg;
    }
  }
}

TEST(Schema, FieldsTakeTheirTypesFlagsWidthsAndMembers) {
  Schema schema;
  Errors errors;
  ASSERT_TRUE(ParseSchema(errors, "db",
                          "city , str , y , 20\nAGE,INT,YES,3\nP,FLT,n,5\nD,DAT,Y,16\nM,DOL,Y,9\nG,GRP,\"city, AGE\"\n",
                          &schema));
  // Six lines give seven fields, because the parser puts RECORD in front as field 0.
  ASSERT_EQ(schema.fields.size(), 7u);
  EXPECT_EQ(schema.fields[0].name, "RECORD");
  const char* names[] = {"RECORD", "CITY", "AGE", "P", "D", "M", "G"};
  // The type numbers are STR 1, INT 2, FLT 3, DAT 4, DOL 5 and GRP 6; RECORD is an INT of width
  // 10.
  const int types[] = {2, 1, 2, 3, 4, 5, 6};
  // Only the letter Y, in either case, turns the flag on here: the YES of AGE gives N. The group
  // has no flag on its line and gets Y.
  const char flags[] = {'Y', 'Y', 'N', 'N', 'Y', 'Y', 'Y'};
  const int widths[] = {10, 20, 3, 5, 16, 9, 0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(schema.fields[i].name, names[i]);
    EXPECT_EQ(schema.fields[i].type, types[i]) << names[i];
    EXPECT_EQ(schema.fields[i].srch, flags[i]) << names[i];
    EXPECT_EQ(schema.fields[i].leng, widths[i]) << names[i];
  }
  // Members are field numbers, not positions in the file: CITY is 1 and AGE is 2, since RECORD
  // takes 0.
  EXPECT_EQ(schema.members[6], (std::vector<int>{1, 2}));
  // The bytes are four little-endian 32-bit numbers: 0, the member count 2, then the members 1 and
  // 2. The length 16 is given because the literal holds zero bytes, which would otherwise end the
  // string at once.
  EXPECT_EQ(EmptyWordSubIndex({1, 2}), std::string("\0\0\0\0\2\0\0\0\1\0\0\0\2\0\0\0", 16));
}

// With RECORD these lines make exactly 250 fields, the largest number accepted; one line more is
// the refused case of the table above.
TEST(Schema, TheLastOfTwoHundredFortyNineLinesStillFits) {
  std::string text;
  for (int i = 0; i < 249; ++i) text += "F" + std::to_string(i) + ",INT,N,1\n";
  Schema schema;
  Errors errors;
  EXPECT_TRUE(ParseSchema(errors, "db", text, &schema)) << errors.errmsg;
  EXPECT_EQ(schema.fields.size(), 250u);
}

TEST(KeyValues, DatesCountMinutesWithThirtyOneDayMonths) {
  // A year is 12 * 31 * 1440 = 535680 minutes counted from 1900, so 1/1/2000 is 100 * 535680 =
  // 53568000. Two-digit years up to 19 fall in the 2000s and 20 falls in 1920. A time alone counts
  // from zero: 13:00 is 780. Text that is refused gives 0, the same value as midnight on 1/1/1900.
  const struct {
    const char* text;
    std::int32_t minutes;
  } cases[] = {
      {"12/31/1999 11:59 PM", 53567999},
      {"1/1/2000", 53568000},
      {"13:00", 780},
      {"1/1/1900 00:00", 0},
      {"12:00 AM", 0},
      {"12:00 PM", 720},
      {"13:00 PM", 0},
      {"1/1/2101", 0},
      {"1/1/1899", 0},
      {"13/1/2000", 0},
      {"1/1/200", 0},
      {"  1/1/00 ", 53568000},
      {"1/1/19", 535680 * 119},
      {"1/1/20", 535680 * 20},
      {"1/1/2000 10:30:15", 53568000 + 630},
      {"1/1/2000 10:30 pm", 53568000 + 1350},
      {"1/1/2000 10:3", 0},
      {"x", 0},
      {"", 0},
      {"1/1/2000 10:30 XM", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DateToLong(c.text), c.minutes) << c.text;
  // Month 0 is accepted and lands one month of 31 * 1440 = 44640 minutes before January, whereas
  // month 13 gives 0.
  EXPECT_EQ(DateToLong("0/1/2000"), DateToLong("1/1/2000") - 44640);
  EXPECT_GT(DateToLong("2/29/04"), DateToLong("1/1/2004"));
}

TEST(KeyValues, DollarsIntegersAndWidths) {
  // Digits after the second decimal are cut, not rounded: 12.345 gives 1234. Reading stops at a
  // comma, so "$1,234.50" is one dollar. Text without a number is accepted as 0, but an amount
  // beyond 20000000 either way is refused, which keeps the cents within 32 bits.
  const struct {
    const char* text;
    bool ok;
    std::int32_t cents;
  } dollars[] = {{"12.34", true, 1234},
                 {"12.345", true, 1234},
                 {"-0.5", true, -50},
                 {"  $1,234.50", true, 100},
                 {"20000000", true, 2000000000},
                 {"20000001", false, 0},
                 {"-20000001", false, 0},
                 {"abc", true, 0},
                 {"1e400", false, 0}};
  for (const auto& d : dollars) {
    // No case expects -7, so an accepted value that was never stored shows up. After a refusal the
    // content is not checked.
    std::int32_t cents = -7;
    EXPECT_EQ(DollarCents(d.text, &cents), d.ok) << d.text;
    if (d.ok) { EXPECT_EQ(cents, d.cents) << d.text; }
  }
  // Leading blanks and a sign are read, and the first character that is not a digit ends the
  // number.
  EXPECT_EQ(IntegerKey(" -42x"), -42);
  EXPECT_EQ(IntegerKey("abc"), 0);
  EXPECT_EQ(IntegerKey("99999999999"), 2147483647);  // saturated, not wrapped
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(IntegerKey("-99999999999"), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(ReadDecimalPrefix(" 2.5e1z"), 25.0);
  // The C library's strtod would read "inf" as infinity; here it counts as no number.
  EXPECT_DOUBLE_EQ(ReadDecimalPrefix("inf"), 0.0);
  // Lengths go up to the next value that is one short of a multiple of four, so one more byte
  // completes the group: 4 gives 7, 8 gives 11.
  const int pads[][2] = {{1, 3}, {3, 3}, {4, 7}, {7, 7}, {8, 11}, {10, 11}, {40, 43}};
  for (const auto& p : pads) EXPECT_EQ(pad_len(p[0]), p[1]) << p[0];
  EXPECT_EQ(IndexEntrySize(1, 10), 16);
  EXPECT_EQ(IndexEntrySize(3, 5), 16);
  // The first argument is the schema's type number. An INT entry takes 8 bytes even at width 12,
  // so its size does not grow with the width of the text.
  EXPECT_EQ(IndexEntrySize(2, 12), 8);
}

TEST(RecordBits, SizesBitsAndBounds) {
  RecordBitSet set(100);
  // For 100 records the formula gives (12 + 1) / 4 + 1 = 4 words of four bytes.
  EXPECT_EQ(set.bitbufflongs(), 4);
  EXPECT_EQ(set.bytes().size(), 16u);
  // Word counts follow ((N / 8) + 1) / 4 + 1 at the boundaries.
  const int sizes[][2] = {{0, 4}, {23, 4}, {24, 8}, {55, 8}, {56, 12}, {87, 12}, {88, 16}};
  for (const auto& s : sizes) EXPECT_EQ(RecordBitSet(s[0]).bytes().size(), static_cast<std::size_t>(s[1])) << s[0];
  ASSERT_EQ(set.SelectRecord(9), 0);
  // Record 9 is bit 1 of byte 1 (9 / 8 = 1, 9 % 8 = 1), hence the value 2. The lowest bit of a
  // byte is its first record.
  EXPECT_EQ(set.bytes()[1], 2);
  EXPECT_TRUE(set.RecordSelected(9));
  // Valid numbers run from 0 to 99. Changing one outside returns -1 and leaves the count alone,
  // and asking about one answers false.
  EXPECT_EQ(set.SelectRecord(100), -1);
  EXPECT_EQ(set.UnSelectRecord(-1), -1);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_FALSE(set.RecordSelected(101));
  RecordBitSet other(100);
  other.SelectRecord(3);
  other.SelectRecord(9);
  RecordBitSet both(100);
  // Or into an empty set copies record 9; And with records 3 and 9 then leaves just 9.
  both.BitFieldOr(set);
  both.BitFieldAnd(other);
  EXPECT_EQ(both.Count(), 1);
  other.BitFieldNot();
  EXPECT_EQ(other.Count(), 98);  // bits beyond N never count
  // The walk over the hits meets the same records as a test of every bit, and stops at N.
  std::vector<std::int64_t> walked, tested;
  for (std::int64_t n = other.NextSelected(0); n < other.records(); n = other.NextSelected(n + 1)) walked.push_back(n);
  for (std::int64_t n = 0; n < 100; ++n)
    if (other.RecordSelected(n)) tested.push_back(n);
  EXPECT_EQ(walked, tested);
  // The start itself is a candidate: 3 was cleared by the inversion, so the search moves on to 4.
  // A negative start counts as 0.
  EXPECT_EQ(other.NextSelected(3), 4);
  EXPECT_EQ(other.NextSelected(-5), 0);
  other.UnSelectAllRecords();
  EXPECT_EQ(other.Count(), 0);
  // With nothing left to find, the answer is the number of records, which is what ends the walking
  // loops.
  EXPECT_EQ(other.NextSelected(0), 100);
  other.SelectRecord(99);
  EXPECT_EQ(other.NextSelected(17), 99);
}

TEST(RecordBits, AnyMixOfChangesSelectsWhatAPlainListOfFlagsDoes) {
  // A small set holds record numbers and a large one bits; after any mix of changes, across the
  // change from one to the other, it selects what a plain list of flags does, and a walk that
  // skips what it knows to be clear meets exactly those records. Sizes around the eight-byte
  // steps of the walk, and one whose sets hold many numbers before they take the bits.
  std::mt19937 rng(46);
  for (const std::int64_t n : {1, 63, 64, 65, 200, 1000, 4097, 300000}) {
    RecordBitSet set(n);
    // The model: one flag per record, changed beside the set at every step and compared with it
    // afterwards.
    std::vector<char> flags(static_cast<std::size_t>(n));
    auto any = [&] { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
    auto flag = [&](std::int64_t k) { return flags[static_cast<std::size_t>(k)] != 0; };
    // A set of `count` records picked at random, and their flags.
    auto some = [&](int count) {
      // The same record may be picked twice, so the set can hold fewer than `count` records; both
      // halves of the pair take the repeat without harm.
      std::pair<RecordBitSet, std::vector<char>> other{RecordBitSet(n), std::vector<char>(static_cast<std::size_t>(n))};
      for (int k = 0; k < count; ++k) {
        const std::int64_t pick = any();
        other.first.SelectRecord(pick);
        other.second[static_cast<std::size_t>(pick)] = 1;
      }
      return other;
    };
    // The large set's steps each cost a pass over all its records.
    for (int step = 0; step < (n > 10000 ? 40 : 300); ++step) {
      // Three picks or two hundred, so that the other operand is sometimes sparse and sometimes
      // crowded.
      const int many = rng() % 2 ? 3 : 200;
      switch (rng() % 10) {
        case 0:
        case 1: {
          const std::int64_t k = any();
          set.SelectRecord(k);
          flags[static_cast<std::size_t>(k)] = 1;
          break;
        }
        case 2: {
          const std::int64_t k = any();
          set.UnSelectRecord(k);
          flags[static_cast<std::size_t>(k)] = 0;
          break;
        }
        case 3: {
          auto other = some(many);
          set.BitFieldOr(other.first);
          for (std::size_t k = 0; k < flags.size(); ++k) flags[k] |= other.second[k];
          break;
        }
        case 4: {
          if (rng() % 2) {
            auto other = some(many);
            set.BitFieldAnd(other.first);
            for (std::size_t k = 0; k < flags.size(); ++k) flags[k] &= other.second[k];
          } else {
            // An operand made for another number of records is allowed; being empty, it must clear
            // everything.
            set.BitFieldAnd(RecordBitSet(n + 100));
            flags.assign(flags.size(), 0);
          }
          break;
        }
        case 5:
          set.BitFieldNot();
          for (char& f : flags) f = !f;
          break;
        case 6:
          // Emptied in only one of four such draws, otherwise the set would seldom grow large.
          if (rng() % 4 == 0) {
            set.UnSelectAllRecords();
            flags.assign(flags.size(), 0);
          }
          break;
        case 7: {
          // A run of records one after another, in a random order, as a range of an index section gives them.
          std::vector<std::int64_t> run;
          // The run ends at 150 records or at the last record, whichever comes first.
          for (std::int64_t k = any(); k < n && run.size() < 150; ++k) run.push_back(k);
          std::shuffle(run.begin(), run.end(), rng);
          for (std::int64_t k : run) {
            set.SelectRecord(k);
            flags[static_cast<std::size_t>(k)] = 1;
          }
          break;
        }
        default: {
          const std::int64_t k = any();
          // This writes through the reference that bytes() returns, without SelectRecord, so the
          // set must still notice the bit in later walks, counts and lookups.
          set.bytes()[static_cast<std::size_t>(k / 8)] |= static_cast<char>(1 << (k % 8));  // as a bitmap read in
          flags[static_cast<std::size_t>(k)] = 1;
        }
      }
      std::vector<std::int64_t> walked, flagged;
      for (std::int64_t k = set.NextSelected(0); k < set.records(); k = set.NextSelected(k + 1)) walked.push_back(k);
      for (std::int64_t k = 0; k < n; ++k)
        if (flag(k)) flagged.push_back(k);
      ASSERT_EQ(walked, flagged) << n << " records, step " << step;
      ASSERT_EQ(static_cast<std::int64_t>(flagged.size()), set.Count()) << n << " records, step " << step;
      // Lookups are checked apart from the walk, on fifty random records, since testing every
      // record at each step would be slow for the largest set.
      for (int probe = 0; probe < 50; ++probe) {
        const std::int64_t k = any();
        ASSERT_EQ(set.RecordSelected(k), flag(k)) << n << " records, step " << step << ", record " << k;
      }
      // SelectedEnd is held only to an upper bound: with 3 and 9 selected it must be at least 10,
      // but it may be higher.
      const std::int64_t end = flagged.empty() ? 0 : flagged.back() + 1;
      ASSERT_GE(set.SelectedEnd(), end) << n << " records, step " << step;
    }
  }
}

TEST(DelimitedFields, SplitsQuotedAndPlainFields) {
  std::size_t start = 0, len = 0;
  std::string_view line = "A,B";
  // The result is where the next field starts, just past the comma. Without a further delimiter it
  // is the length plus one, so "whole" gives 6.
  EXPECT_EQ(ParseField(line, 0, ',', &start, &len), 2u);
  EXPECT_EQ(line.substr(start, len), "A");
  EXPECT_EQ(ParseField("whole", 0, ',', &start, &len), 6u);
  EXPECT_EQ(len, 5u);
  // A quote closes the field only when blanks and then the delimiter follow. The one after hi is
  // followed by more text, so it stays in the value.
  std::string_view quoted = "\"say \"hi\" now\"  ,next";
  std::size_t next = ParseStringField(quoted, 0, ',', &start, &len, '"');
  EXPECT_EQ(quoted.substr(start, len), "say \"hi\" now");
  EXPECT_EQ(quoted.substr(next), "next");
  std::string_view open = "\"never closed";
  // A field whose quote is never closed takes the rest of the line and still reports the end as
  // length plus one.
  EXPECT_EQ(ParseStringField(open, 0, ',', &start, &len, '"'), open.size() + 1);
  EXPECT_EQ(open.substr(start, len), "never closed");
}

TEST(DelimitedFields, WritesBoundsAndEscapes) {
  const struct {
    const char* value;
    // Field number 0 gets no delimiter in front; any later field does.
    int fnum;
    // A zero character means none. With a bound, the bound and the escape character are escaped;
    // without one, the delimiter and the newline are. With neither, the value is written as it is.
    char delim, bound, escape;
    const char* written;
  } cases[] = {
      {"a\"b", 0, ',', '"', '^', "\"a^\"b\""}, {"a\"b", 1, ',', '"', '^', ",\"a^\"b\""},
      {"x^y", 0, ',', '"', '^', "\"x^^y\""},   {"a,b\nc", 0, ',', '\0', '\\', "a\\,b\\\nc"},
      {"a,b", 2, ',', '\0', '\0', ",a,b"},     {"", 0, '|', '"', '^', "\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendDelimitedField(out, c.value, c.fnum, c.delim, c.bound, c.escape, false);
    EXPECT_EQ(out, c.written) << c.value;
  }
}

TEST(ReservedWords, TagsNamesAndCheckDigits) {
  // Case does not matter, and a reserved word is not a valid name. A name may hold digits,
  // underscores and dots, but has to begin with a letter.
  const struct {
    const char* text;
    const char* istag;
    const char* isname;
  } cases[] = {{"dbsearch", "TRUE", "FALSE"}, {"KARVIS.MAXGOTOS", "TRUE", "FALSE"},
               {"DBSORT", "FALSE", "TRUE"},   {"Total_2", "FALSE", "TRUE"},
               {"2total", "FALSE", "FALSE"},  {"_x", "FALSE", "FALSE"},
               {"count", "TRUE", "FALSE"},    {"/append", "TRUE", "FALSE"},
               {"", "FALSE", "FALSE"},        {"a.b", "FALSE", "TRUE"},
               {"a-b", "FALSE", "FALSE"}};
  for (const auto& c : cases) {
    // The argument and both answers belong to the test, which frees each of them.
    Data* arg = DataCreateString(c.text);
    Data* tag = do_istag(arg);
    Data* name = do_isname(arg);
    EXPECT_EQ(tag->first(), c.istag) << c.text;
    EXPECT_EQ(name->first(), c.isname) << c.text;
    DataFree(tag);
    DataFree(name);
    DataFree(arg);
  }
  // From the right, every second digit is doubled: 18 gives 2 + 8 = 10, a multiple of ten, while
  // 19 gives 11. Fourteen zeros also add up to a multiple of ten and are still FALSE, so the sum
  // alone does not decide. Empty text is an ERROR rather than FALSE.
  const struct {
    std::string digits;
    const char* answer;
  } luhn[] = {{"0000000000018", "TRUE"},    {"0000000000019", "FALSE"},  {"00000000000000", "FALSE"},
              {"4111111111111111", "TRUE"}, {"378282246310005", "TRUE"}, {"", "ERROR"}};
  for (const auto& l : luhn) {
    Data* arg = DataCreateString(l.digits);
    Data* r = do_ismod10(arg);
    EXPECT_EQ(r->first(), l.answer) << l.digits;
    DataFree(r);
    DataFree(arg);
  }
}

}  // namespace
