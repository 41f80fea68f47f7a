// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace bw::testsupport {

// Names the rows of a table of cases by their `name` field in test listings.
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

// Prints a row of a table by its `name` (in a failure message and in the test listing) instead
// of its bytes. GoogleTest finds PrintTo by argument-dependent lookup in the namespace of the
// row's type, so each test file makes this one visible there, beside its rows:
//     using testsupport::PrintTo;
template <class Row>
requires requires(const Row& row) {
    row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

} // namespace bw::testsupport
