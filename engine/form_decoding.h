// What one decoding call of form input keeps: the names seen, the cells set and the two hidden
// fields, and the rules that store a field and empty the unchecked boxes.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/form_names.h"

struct Data;
struct EngineForms;
struct Variables;

class FormDecoding {
 public:
  // `forms` holds the names the clicked link's form may post; the fields go into `vars`.
  // `input_bytes` is the size of the input, which bounds the cells its fields may add.
  FormDecoding(Variables& vars, const EngineForms& forms, std::size_t input_bytes);
  // Input read piece by piece: `input_bytes` have come so far.
  void SetInputBytes(std::size_t input_bytes);
  // A plain field under its accepted name: the first occurrence sets the variable, later ones
  // add rows in column 0; the two hidden fields are kept instead.
  void StorePlain(const std::string& name, std::string_view value);
  // A cell field, NAME[col,row].
  void StoreCell(const std::string& name, const std::string& col, const std::string& row, std::string_view value);
  // The unchecked-box rules, for the hidden fields the input carried.
  void Finish();

 private:
  struct Cell {
    std::string name;
    long column = 0;
    long row = 0;
  };
  void check_cvnlist();
  void check_cvnindexlist();
  bool CellSeen(std::string_view name, long column, long row) const;
  // Counts the cells that setting (column, row) of `name` adds to its table; input that asks
  // for more than its size allows ends the run.
  void ChargeCells(const std::string& name, long column, long row);
  // PutData of a new value; a value the store refused (a sandbox variable) is dropped.
  bool PutFormValue(const std::string& name, Data* value);

  Variables& vars_;
  const EngineForms& forms_;
  FormNameRegistry registry_;
  std::vector<Cell> indexlist_;
  long cell_budget_;
  long cells_added_ = 0;
  // The value each plain field's variable got from this decoding, to grow it in place.
  std::unordered_map<std::string, Data*> stored_;
  bool have_cvnlist_ = false;
  bool have_cvnindexlist_ = false;
  std::string cvnlist_;
  std::string cvnindexlist_;
};

// PutItemDirect with the column, row and value as texts.
void PutFormCell(Variables& vars, const std::string& name, std::string_view col, std::string_view row,
                 std::string_view value);
