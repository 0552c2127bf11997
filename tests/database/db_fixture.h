// A scratch installation whose private and public trees are one directory, with the global
// scope pushed, for the database tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "database/database.h"
#include "database/db_checker.h"
#include "database/db_header.h"
#include "database/record_bits.h"
#include "language/run.h"
#include "settings/config.h"
#include "settings/current_directory.h"
#include "tests/support/temp_tree.h"

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentRun().settings.config = EngineConfig();
    CurrentRun().settings.config.pathhtml = tree.root();
    CurrentRun().settings.config.physicalpathpublic = tree.root();
    CurrentRun().settings.config.UseRelativePath = "Y";
    CurrentRun().settings.currentdirectory = "/";
    FreeAllVariableTables(CurrentRun().vars);
    PushVariableTable(CurrentRun().vars);
  }
  void TearDown() override { FreeAllVariableTables(CurrentRun().vars); }

  // The run's database part, which the built-ins and cores called here work on.
  static Database& Db() { return CurrentRun().db; }
  // The family's context over the run's parts.
  static DbContext Cx() {
    return DbContext{CurrentRun().vars, Db(), CurrentRun().settings, CurrentRun().files, CurrentRun().errors};
  }
  // As a page sets it: the next built-in of the family takes the mode.
  void LockMode(const char* mode) {
    EnginePutData(CurrentRun().vars, "KARVIS.DBLOCKTYPE", DataCreateString(mode));
    DatabasePart(CurrentRun());
  }
  std::string Path(const std::string& relative) const { return tree.Path(relative); }
  // The checker's findings for the database at that stem, joined.
  std::string Problems(const std::string& stem) const {
    std::string all;
    for (const auto& p : CheckDatabase(tree.Path(stem))) all += p + "\n";
    return all;
  }

  // Takes back the delete marks (status byte and bit) of the indexed record at `position`,
  // which stays counted deleted: what an edit of it killed after its header write leaves.
  void UnmarkDeleted(const std::string& stem, std::int64_t position) {
    RandomAccessFile db;
    ASSERT_TRUE(db.Open(Path(stem + ".db"), RandomAccessFile::kUpdate));
    DatabaseState state;
    ASSERT_TRUE(read_db_header(state, CurrentRun().errors, Path(stem), db)) << CurrentRun().errors.errmsg;
    ASSERT_LT(position, state.nlines);
    ASSERT_TRUE(db.WriteAt(state.RecordOffset(position) + state.recordlength - 1, " ", 1));
    ASSERT_TRUE(PutDeleteBit(stem, position, state.nlines, false));
  }
  // Sets or clears the delete bit of the record at `position` (of `records`) in the index;
  // whether it was set before.
  bool PutDeleteBit(const std::string& stem, std::int64_t position, std::int64_t records, bool deleted) {
    std::string idx = tree.Read(stem + ".idx");
    RecordBitSet bits(records);
    const std::size_t at = idx.size() - bits.bytes().size();
    bits.bytes() = idx.substr(at);
    const bool was = bits.RecordSelected(position);
    if (deleted) bits.SelectRecord(position);
    else bits.UnSelectRecord(position);
    tree.Write(stem + ".idx", idx.replace(at, std::string::npos, bits.bytes()));
    return was;
  }

  // A results table's first row and message, joined with ','; frees the table.
  std::string Answer(Data* table) {
    std::string out;
    for (int c = 0; c < table->cols; ++c) out += (c ? "," : "") + table->cell(c, 0);
    out += ";" + table->cell(0, 1);
    DataFree(table);
    return out;
  }

  TempTree tree;
};
