// The relay groups as the panel colours them and kvm4410ctl prints them: rows and columns joined
// through closed relays share the number of the group's top-most row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RelayGroups.h"

namespace {

struct GroupCase {
    const char* what;
    std::vector<int> closed;  // channels, 10 x row + column
    int rowGroup[kMatrixLines];
    int columnGroup[kMatrixLines];
};

const GroupCase kCases[] = {
    {"all open", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"one relay", {12}, {0, 2, 0, 0}, {0, 0, 2, 0}},
    {"two separate groups", {0, 33}, {1, 0, 0, 4}, {1, 0, 0, 4}},
    // Row 3 joins column 0, which row 0 numbered already: one group, row 0's.
    {"a lower row joins an upper group", {0, 30, 31}, {1, 0, 0, 1}, {1, 1, 0, 0}},
    // Row 0 reaches row 2 through column 3, and row 1 through row 2 and column 1: one group.
    {"a chain through three rows", {3, 23, 21, 11}, {1, 1, 1, 0}, {0, 1, 0, 1}},
    {"a column joins two rows under the upper one's number", {12, 22}, {0, 2, 2, 0}, {0, 0, 2, 0}},
    {"every relay", {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}, {1, 1, 1, 1}, {1, 1, 1, 1}},
};

TEST(RelayGroups, RowsAndColumnsJoinedThroughClosedRelaysShareTheTopMostRowsNumber)
{
    for (const GroupCase& c : kCases) {
        int crosspoint[kMatrixLines][kMatrixLines] = {};
        for (int channel : c.closed) {
            crosspoint[channel / 10][channel % 10] = 1;
        }
        int rowGroup[kMatrixLines] = {};
        int columnGroup[kMatrixLines] = {};
        NumberGroups(crosspoint, rowGroup, columnGroup);
        for (int line = 0; line < kMatrixLines; ++line) {
            EXPECT_EQ(rowGroup[line], c.rowGroup[line]) << c.what << ": row " << line;
            EXPECT_EQ(columnGroup[line], c.columnGroup[line]) << c.what << ": column " << line;
        }
    }
}

}  // namespace
