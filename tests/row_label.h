#ifndef TESTS_ROW_LABEL_H_
#define TESTS_ROW_LABEL_H_

#include <string>

// Names each case of a parameterised test after the `label` of its row.
struct RowLabel {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.label);
  }
};

#endif  // TESTS_ROW_LABEL_H_
