// DBCREATE: the exact bytes of a new database, and what a bad schema leaves alone.
#include <gtest/gtest.h>

#include "core/data.h"
#include "database/db_builtins.h"
#include "database/le_fields.h"
#include "language/run.h"
#include "tests/database/db_fixture.h"

namespace {

// Runs DBCREATE on schemas written to the scratch tree and compares the files it leaves, byte for
// byte where the layout matters. Each test writes a .conf file, calls Create, which joins the
// status and message cells and frees the table, then reads the files back. Successful creations
// also go through the checker, while refused ones must leave older files untouched.
class DbCreate : public DatabaseTest {
 protected:
  std::string Create(const std::string& db) {
    Data* name = DataCreateString(db);
    Data* table = DBCreate(Cx(), name);
    std::string answer = table->cell(0, 0) + "|" + table->cell(0, 1);
    DataFree(table);
    DataFree(name);
    return answer;
  }
};

TEST_F(DbCreate, WritesTheHeaderByteForByte) {
  tree.Write("people.conf", "WHO,STR,Y,20\nAGE,INT,N,3\n");
  ASSERT_EQ(Create("people"), "TRUE|OK");
  const std::string db = tree.Read("people.db");
  // RECORD is added ahead of WHO and AGE, hence three fields. After the 24-byte header come 12
  // bytes not compared here, names in 40-byte slots from 36, then types at 156, flags at 159 and
  // widths from 162 to 174.
  ASSERT_EQ(db.size(), 174u);  // 24 + 50 x 3 fields
  EXPECT_EQ(LoadInt32(db.data()), -12);
  EXPECT_EQ(LoadInt32(db.data() + 4), 1);   // NextRecord
  EXPECT_EQ(LoadInt32(db.data() + 16), 3);  // nfld
  for (int offset : {8, 12, 20}) EXPECT_EQ(LoadInt32(db.data() + offset), 0) << offset;
  EXPECT_EQ(db.substr(36, 7), std::string("RECORD\0", 7));
  EXPECT_EQ(db.substr(76, 4), std::string("WHO\0", 4));
  EXPECT_EQ(db.substr(156, 3), "\2\1\2");
  EXPECT_EQ(db.substr(159, 3), "YYN");
  EXPECT_EQ(LoadInt32(db.data() + 162), 10);
  EXPECT_EQ(LoadInt32(db.data() + 166), 20);
  EXPECT_EQ(LoadInt32(db.data() + 170), 3);
  EXPECT_EQ(Problems("people"), "");
}

TEST_F(DbCreate, EmptySchemaRecreationAndGroups) {
  tree.Write("bare.conf", "");
  ASSERT_EQ(Create("bare"), "TRUE|OK");
  EXPECT_EQ(tree.Read("bare.db").size(), 24u + 50u);
  EXPECT_EQ(Problems("bare"), "");
  tree.Write("g.conf", "A,STR,N,4\nB,STR,N,4\nK,GRP,\"A,B\"\n");
  tree.Write("g.idx", "old index");
  tree.Write("g.db", "old data");
  ASSERT_EQ(Create("g"), "TRUE|OK");
  EXPECT_FALSE(tree.Exists("g.idx"));
  // Four little-endian words, 0, 2, 1, 2: two members, A and B, numbered 1 and 2 because RECORD is
  // field 0.
  EXPECT_EQ(tree.Read("g-K.idx"), std::string("\0\0\0\0\2\0\0\0\1\0\0\0\2\0\0\0", 16));
  EXPECT_EQ(Problems("g"), "");
}

TEST_F(DbCreate, ABadLineLeavesEveryFileAsItWas) {
  // The valid group stands before the bad line, so writing files while still reading the schema
  // would already have replaced g-K.idx.
  tree.Write("g.conf", "A,STR,N,4\nK,GRP,A\nB,BAD,N,4\n");
  tree.Write("g-K.idx", "old words");
  tree.Write("g.db", "old data");
  EXPECT_EQ(Create("g"), "FALSE|db configuration file line 3 unknown type BAD");
  EXPECT_EQ(tree.Read("g-K.idx"), "old words");
  EXPECT_EQ(tree.Read("g.db"), "old data");
  EXPECT_EQ(Create("missing"), "FALSE|error opening db configuration file missing.conf");
  EXPECT_EQ(Create(""), "FALSE|Missing Database Name");
  EXPECT_EQ(Create("$shop"), "FALSE|Undefined Handle: shop");
  EXPECT_EQ(Create("otherhost:shop"), "FALSE|Network Call Failed");
}

}  // namespace
