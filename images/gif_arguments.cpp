/*
 * Turns one-cell text arguments into numbers through layered checks: DataToPosInt narrows
 * DataToInt, which narrows DataToFloat. Each layer parses into a local first, so a failure leaves
 * the caller's variable untouched.
 */
#include "images/gif_arguments.h"

#include "core/number_model.h"

int DataToFloat(const Data* data, double* returnvalue) {
  if (data->type != DATA_TEXT || data->rows != 1 || data->cols != 1) return 0;
  const std::string& text = data->first();
  double value;
  if (!IsLegalNumber(text) || ParseNumberWithErrorCheck(&value, text) == kParseTooBig) return 0;
  *returnvalue = value;
  return 1;
}

int DataToInt(const Data* data, double* returnvalue) {
  double value;
  if (!DataToFloat(data, &value) || !IsLongTest(value)) return 0;
  *returnvalue = value;
  return 1;
}

int DataToPosInt(const Data* data, double* returnvalue) {
  double value;
  if (!DataToInt(data, &value) || value < 1) return 0;
  *returnvalue = value;
  return 1;
}
